#pragma once

#include <cstddef>
#include <string>

#include "base/Result.h"

namespace tovrel::inline base {

/// `count` bytes from the secure random source, as twice as many lower-case hex digits.
Result<std::string> RandomHex(std::size_t count);

}  // namespace tovrel::inline base
