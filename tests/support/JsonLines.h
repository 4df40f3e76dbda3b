#pragma once

#include <string_view>
#include <vector>

#include "base/Json.h"

namespace tovrel::inline support {

/// The values of a record that a peer writes one JSON value a line; a last line without its end is still being
/// written and is left out.
std::vector<json::Value> ReadJsonLines(std::string_view record);

}  // namespace tovrel::inline support
