#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/Entry.h"

namespace tovrel::remote {

/// The entries of a folder from the server's description of it, in listing order. `folder` is the cleaned path that
/// was asked for. Items whose names could point outside the folder, and those of a negative size, are left out.
Result<std::vector<Entry>> DecodeListing(std::string_view body, const std::string& folder);

}  // namespace tovrel::remote
