#pragma once

#include <string>

#include "base/Result.h"

// Ways to give a file its name that never replace another. A taken name fails with `ErrorKind::Exist`.
namespace tovrel::platform {

Result<void> RenameExclusive(const std::string& from, const std::string& to);

/// Gives a finished temporary file its final name: by a hard link, or by an exclusive rename where the file system has
/// no links. On success the temporary name is gone.
Result<void> Publish(const std::string& temporary, const std::string& path);

/// Swaps two existing names in one atomic step.
Result<void> Exchange(const std::string& first, const std::string& second);

}  // namespace tovrel::platform
