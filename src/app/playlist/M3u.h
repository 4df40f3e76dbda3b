#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/playlist/PlaylistReference.h"
#include "base/Number.h"

// The M3U format. Other players read the local files and URLs; for an item on a server or in a torrent, a
// "#TOVREL-SOURCE:" line before its path holds the connection profile, without credentials.
namespace tovrel::app {

constexpr std::size_t kLargestPlaylistFile = 4 * kMiB;

/// Whether the extension is ".m3u" or ".m3u8", in any case.
bool IsPlaylist(std::string_view name);

/// Relative paths are joined to `folder`. One bad line fails the whole text; a text without entries is not an error.
Result<std::vector<PlaylistReference>> ReadPlaylistEntries(std::string_view text, const std::string& folder);

/// Never holds a password or a host-key fingerprint. Fails rather than give a text that could not be read back.
Result<std::string> WritePlaylist(const std::vector<PlaylistReference>& entries);

}  // namespace tovrel::app
