/*
 * Tells kinds of playlist source apart and turns them into text for the user with passwords cut
 * out. Names and displayed sources go through WithoutPassword, except for server profiles, whose
 * URL is put together from its parts. The functions keep no state.
 */
#include "app/playlist/PlaylistReference.h"

#include <fmt/core.h>

#include "base/Path.h"
#include "base/Text.h"
#include "http/Url.h"

namespace tovrel::app {

namespace {

std::string ServerUrl(const remote::Config& profile, const std::string& target) {
    http::Url url;
    url.scheme = profile.protocol;
    url.host = profile.port > 0 ? http::JoinHostPort(profile.host, profile.port) : profile.host;
    if (!profile.user.empty()) {
        // Only the name is set, so the profile's password never enters the URL.
        url.user = http::UserInfo{.name = profile.user};
    }
    url.SetPath(target);
    return url.ToString();
}

}  // namespace

bool IsHttpProfile(const remote::Config& profile) {
    return profile.protocol == "http" || profile.protocol == "https";
}

std::string PlaylistItemName(const std::string& target) {
    // The password goes first, since a "/" inside it would make the last path element a piece of
    // the password.
    const std::string shown = WithoutPassword(target);
    const auto url = http::Url::Parse(shown);
    if (path::IsAbsolute(shown) || !url || url->host.empty()) {
        return path::Base(shown);
    }
    const std::string urlPath = url->Path();
    return Trim(urlPath, "/").empty() ? url->host : path::Base(urlPath);
}

std::string DisplayPlaylistSource(const PlaylistReference& reference) {
    if (!reference.source) {
        return WithoutPassword(reference.target);
    }
    const remote::Config& profile = *reference.source;
    if (IsHttpProfile(profile)) {
        return WithoutPassword(profile.source);
    }
    if (profile.protocol == "filebrowser" || profile.protocol == "torrent") {
        return fmt::format("{} · {}", WithoutPassword(profile.source), reference.target);
    }
    return ServerUrl(profile, reference.target);
}

std::string WithoutPassword(std::string_view text) {
    const auto parts = Cut(text, "://");
    // A "/" or "?" before "://" means a path or query that merely contains a URL.
    if (!parts || parts->first.find_first_of("/?") != text.npos) {
        return std::string(text);
    }
    const auto [scheme, rest] = *parts;
    // An unescaped "/", "?" or "#" in the password is one reason why a URL does not parse.
    const std::size_t authorityEnd = http::Url::Parse(TrimSpace(text)) ? rest.find_first_of("/?#") : rest.npos;
    const std::size_t at = rest.substr(0, authorityEnd).rfind('@');
    const std::size_t colon = rest.find(':');
    if (at == rest.npos || colon > at) {
        return std::string(text);
    }
    return fmt::format("{}://{}{}", scheme, rest.substr(0, colon), rest.substr(at));
}

}  // namespace tovrel::app
