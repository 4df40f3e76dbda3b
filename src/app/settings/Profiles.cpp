/*
 * Turns the settings file's text into profiles and back, and brings a server's profile into the
 * one form in which it is saved. `profileKey` builds on `normalized`, so a raw profile and its
 * saved copy compare equal. Decoding keeps the passwords that it finds and encoding strips them,
 * so whoever does both must store them elsewhere in between.
 */
#include "app/settings/Profiles.h"

#include <algorithm>

#include <fmt/core.h>

#include "base/JsonReader.h"
#include "base/Text.h"
#include "remote/HTTPConfig.h"

namespace tovrel::app {

namespace {

constexpr std::int64_t kVersion = 2;

}  // namespace

remote::Config normalized(remote::Config profile) {
    profile.protocol = ToLower(TrimSpace(profile.protocol));
    profile.host = std::string(TrimSpace(profile.host));
    profile.trust.clear();
    if (profile.protocol == "http" || profile.protocol == "https") {
        // A profile that cannot be normalized goes on as it was, and nothing is reported here.
        profile = remote::NormalizeHTTPConfig(profile).value_or(profile);
    } else if (profile.protocol == "filebrowser") {
        profile = remote::NormalizeFileBrowserConfig(profile).value_or(profile);
    }
    // Port 0 means the protocol's own port. Filling it in gives "sftp" with 0 and with 22 the same
    // key.
    if (profile.port == 0 && profile.protocol == "sftp") {
        profile.port = 22;
    } else if (profile.port == 0 && profile.protocol == "ftp") {
        profile.port = 21;
    }
    if (!profile.remember) {
        profile.password.clear();
    }
    return profile;
}

std::string profileKey(const remote::Config& profile) {
    const remote::Config saved = normalized(profile);
    if (saved.protocol == "http" || saved.protocol == "https" || saved.protocol == "filebrowser") {
        // The NUL keeps source and user apart, as a source may hold colons itself.
        return saved.protocol + ":" + saved.source + '\0' + saved.user;
    }
    if (saved.protocol == "torrent") {
        return saved.host.empty() ? "torrent:" + saved.source : saved.host;
    }
    // For example, "SFTP" on "Example.org" with port 0 and user "ann" gives
    // "sftp:example.org:22:ann".
    return fmt::format("{}:{}:{}:{}", saved.protocol, ToLower(saved.host), saved.port, saved.user);
}

std::vector<remote::Config> WithoutPasswords(std::vector<remote::Config> hosts) {
    for (remote::Config& host : hosts) {
        host.password.clear();
    }
    return hosts;
}

Result<Profiles> DecodeProfiles(std::string_view text) {
    TRY_ASSIGN(const json::Value value, json::Parse(text));
    Profiles profiles;
    std::int64_t version = 0;
    TRY(json::Reader(value)
            .Read("version", version)
            .Read("hosts", profiles.hosts)
            .Read("preload", profiles.preload)
            .Read("show_statistics", profiles.showStatistics)
            .Read("recent_playlists", profiles.recentPlaylists)
            .Finish());
    // A file without a version leaves it at 0 and so counts as the older form, whose fields lie at
    // the top level.
    if (version < kVersion) {
        remote::Config only;
        TRY(FromJson(value, only));
        if (!only.host.empty()) {
            profiles.hosts = {only};
        }
    }
    for (remote::Config& host : profiles.hosts) {
        // Set aside first, because `normalized` empties the password of a profile that is not to
        // be remembered.
        std::string password = std::move(host.password);
        host = normalized(std::move(host));
        host.password = std::move(password);
    }
    return profiles;
}

std::string EncodeProfiles(const Profiles& profiles) {
    json::Object object{{"version", kVersion}, {"hosts", nullptr}};
    if (!profiles.hosts.empty()) {
        object.Set("hosts", WithoutPasswords(profiles.hosts));
    }
    // Written only once chosen, so that absent keeps meaning on; an explicit false is written too.
    if (profiles.preload) {
        object.Set("preload", *profiles.preload);
    }
    if (profiles.showStatistics) {
        object.Set("show_statistics", true);
    }
    if (!profiles.recentPlaylists.empty()) {
        object.Set("recent_playlists", profiles.recentPlaylists);
    }
    return json::Encode(std::move(object), json::Layout::Indented);
}

}  // namespace tovrel::app
