#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "base/FileInfo.h"
#include "base/Result.h"

namespace tovrel::inline base {

constexpr unsigned kOwnerOnlyFolder = 0700;

/// Follows symbolic links.
Result<FileInfo> Stat(const std::string& path);
/// Describes a symbolic link itself.
Result<FileInfo> Lstat(const std::string& path);

/// The folder's entries in byte order of their names, links not followed. An entry that vanishes meanwhile is left out.
Result<std::vector<FileInfo>> ReadFolder(const std::string& path);
/// The file's first `limit` bytes. Ask for one more than is allowed to learn whether the file is too large.
Result<std::string> ReadFile(const std::string& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

/// Creates the folder with its missing parents. An existing folder is left as it is.
Result<void> MakeFolders(const std::string& path, unsigned permissions = kOwnerOnlyFolder);
/// Creates a new owner-only folder in `parent`, named `prefix` and a random text, and returns its path.
Result<std::string> MakeUniqueFolder(const std::string& parent, std::string_view prefix);

/// Replaces `to`. What the user keeps is moved with `platform::RenameExclusive` instead.
Result<void> Rename(const std::string& from, const std::string& to);
/// Removes a file or an empty folder.
Result<void> Remove(const std::string& path);
/// Removes a file or a whole tree, following no links. A missing path is not an error.
Result<void> RemoveAll(const std::string& path);
/// Sets the modification time, in Unix nanoseconds.
Result<void> SetModified(const std::string& path, std::int64_t modified);

/// The cleaned path, joined to the current folder when it is relative.
Result<std::string> AbsolutePath(const std::string& path);
/// The absolute path with every symbolic link resolved.
Result<std::string> RealPath(const std::string& path);

}  // namespace tovrel::inline base
