#pragma once

#include <string>

#include "base/OpenFile.h"
#include "base/Result.h"

// Ways to give a file its name that never replace another. A taken name fails with `ErrorKind::Exist`.
namespace tovrel::platform {

Result<void> RenameExclusive(const std::string& from, const std::string& to);

/// Gives a finished temporary file, still open, its final name: by a hard link to the open file itself, or by an
/// exclusive rename where the file system has no links. Fails when the temporary name no longer holds that file, so
/// that a link or file put in its place is never published. On success the temporary name is gone.
Result<void> Publish(const OpenFile& temporary, const std::string& path);

/// Publishes the temporary file in `folder` as `stem` and `extension`, else as "stem (1)" and so on, and returns the
/// path. Replaces nothing.
Result<std::string> PublishNumbered(const OpenFile& temporary, const std::string& folder, std::string_view stem,
                                    std::string_view extension);

/// Swaps two existing names in one atomic step.
Result<void> Exchange(const std::string& first, const std::string& second);

}  // namespace tovrel::platform
