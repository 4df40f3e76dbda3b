#pragma once

#include <string>
#include <vector>

#include "app/playlist/PlaylistReference.h"

// Playlists on disk. A write that fails leaves the file as it was.
namespace tovrel::app {

/// Refuses what is not the absolute path of an M3U or M3U8 file.
Result<void> CheckPlaylistPath(const std::string& file);

/// Fails also when there is no entry.
Result<std::vector<PlaylistReference>> LoadPlaylistFile(const std::string& file);
/// Replaces the file with an owner-only one.
Result<void> SavePlaylistFile(const std::string& file, const std::vector<PlaylistReference>& entries);
/// Rewrites an existing file with the entries after its own. Returns its path, with links resolved.
Result<std::string> AppendPlaylistFile(const std::string& file, const std::vector<PlaylistReference>& entries);

}  // namespace tovrel::app
