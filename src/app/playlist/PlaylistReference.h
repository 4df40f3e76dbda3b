#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "remote/Config.h"

namespace tovrel::app {

/// The most items of a playlist, in memory and in a file.
constexpr std::size_t kPlaylistLimit = 2000;

/// Where a playlist item lives. It outlasts any connection, and is what a playlist file records.
struct PlaylistReference {
    bool operator==(const PlaylistReference&) const = default;

    /// An absolute local path, an HTTP(S) URL, or a path inside `source`.
    std::string target;
    std::string title;
    /// Absent for local files, and for URLs that need no login.
    std::optional<remote::Config> source;
};

/// Whether the profile is that of a single file on a web server.
bool IsHttpProfile(const remote::Config& profile);

/// The last element of a path or of a URL's path, else the URL's host.
std::string PlaylistItemName(const std::string& target);
/// Where the item lives, as shown to the user. It never holds a password.
std::string DisplayPlaylistSource(const PlaylistReference& reference);

/// Leaves only the name in a URL's user information, even when the URL is too broken to parse. Other texts are returned
/// as they are.
std::string WithoutPassword(std::string_view text);

}  // namespace tovrel::app
