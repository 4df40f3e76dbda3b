#include "app/playlist/M3u.h"

#include <algorithm>
#include <utility>

#include "base/Encoding.h"
#include "base/JsonReader.h"
#include "base/Path.h"
#include "base/Text.h"
#include "http/Url.h"

namespace tovrel::app {

namespace {

using namespace std::string_view_literals;

/// With its line feed.
constexpr std::size_t kLongestLine = 64 * kKiB;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTitleTag = "#EXTINF:";
constexpr std::string_view kSourceTag = "#TOVREL-SOURCE:";
constexpr std::string_view kHlsTag = "#EXT-X-";
constexpr std::string_view kProtocols[] = {"ftp", "sftp", "http", "https", "filebrowser", "torrent"};

bool BreaksLine(std::string_view text) {
    return text.find_first_of("\r\n\0"sv) != text.npos;
}

Result<remote::Config> DecodeSource(std::string_view encoded) {
    auto profile = json::Decode<remote::Config>(DecodeBase64(encoded, Base64::UrlSafe).value_or(""));
    // Inspection connects without a click, and a line break in a name would smuggle in a command to the server.
    if (!profile || HasControlCharacter(profile->user) || HasControlCharacter(profile->host)) {
        return Fail("Invalid playlist source");
    }
    if (!profile->password.empty() || !profile->trust.empty()) {
        return Fail("Playlist sources must not contain credentials");
    }
    if (std::ranges::count(kProtocols, profile->protocol) == 0) {
        return Fail("Unsupported playlist source");
    }
    profile->remember = false;
    return profile;
}

std::string EncodeSource(remote::Config profile) {
    profile.source = WithoutPassword(profile.source);
    profile.password.clear();
    profile.trust.clear();
    profile.remember = false;
    return EncodeBase64(json::Encode(profile), Base64::UrlSafe);
}

Result<std::string> FileUrlPath(const http::Url& url) {
    const bool onThisMachine = url.host.empty() || EqualIgnoringCase(url.host, "localhost");
    std::string file = url.Path();
    if (!onThisMachine || url.user || !url.query.empty() || !url.fragment.empty() || !path::IsAbsolute(file)) {
        return Fail("Expected a local file URL");
    }
    return file;
}

/// The target of a line that no profile precedes.
Result<std::string> DecodeTarget(std::string_view line, const std::string& folder) {
    if (path::IsAbsolute(line)) {
        return std::string(line);
    }
    const auto url = http::Url::Parse(line);
    if (!url && Contains(line, ":")) {
        return Fail(url.error());
    }
    if (!url || url->scheme.empty()) {
        return path::Join(folder, line);
    }
    if (url->scheme == "file") {
        return FileUrlPath(*url);
    }
    if (url->scheme != "http" && url->scheme != "https") {
        return Fail("Unsupported playlist URL");
    }
    if (url->host.empty()) {
        return Fail("Playlist URL has no host");
    }
    return std::string(line);
}

std::string EncodeTarget(const PlaylistReference& entry) {
    if (!entry.source && path::IsAbsolute(entry.target)) {
        return "file://" + http::EscapePath(entry.target);
    }
    return WithoutPassword(entry.source && IsHttpProfile(*entry.source) ? entry.source->source : entry.target);
}

std::string OnOneLine(std::string title) {
    std::erase(title, '\0');
    std::ranges::replace(title, '\r', ' ');
    std::ranges::replace(title, '\n', ' ');
    return title;
}

/// Adds what a line says to `next`. True when the line was the target, which completes the entry.
Result<bool> ReadLine(std::string_view line, const std::string& folder, PlaylistReference& next) {
    if (line.starts_with(kHlsTag)) {
        return Fail("HLS manifests are not supported as saved media playlists");
    }
    if (line.starts_with(kTitleTag)) {
        // As it would be written: a title shows on one line.
        const std::string shown = OnOneLine(std::string(line));
        if (const auto parts = Cut(TrimSpace(shown), ",")) {
            next.title = parts->second;
        }
    }
    if (line.starts_with(kSourceTag)) {
        TRY_ASSIGN(next.source, DecodeSource(line.substr(kSourceTag.size())));
    }
    if (line.empty() || line.starts_with('#')) {
        return false;
    }
    next.target = line;
    if (!next.source) {
        TRY_ASSIGN(next.target, DecodeTarget(line, folder));
    }
    if (next.target.empty() || BreaksLine(next.target)) {
        return Fail("Invalid playlist path");
    }
    return true;
}

}  // namespace

bool IsPlaylist(std::string_view name) {
    const std::string extension = ToLower(path::Extension(name));
    return extension == ".m3u" || extension == ".m3u8";
}

Result<std::vector<PlaylistReference>> ReadPlaylistEntries(std::string_view text, const std::string& folder) {
    if (text.size() > kLargestPlaylistFile) {
        return Fail("Playlist exceeds 4 MiB");
    }
    std::vector<PlaylistReference> entries;
    PlaylistReference next;
    for (const std::string_view line : Split(TrimPrefix(text, kByteOrderMark), "\n")) {
        if (line.size() >= kLongestLine) {
            return Fail("A playlist line exceeds 64 KiB");
        }
        TRY_ASSIGN(const bool complete, ReadLine(TrimSpace(line), folder, next));
        if (!complete) {
            continue;
        }
        if (entries.size() == kPlaylistLimit) {
            return Fail("A playlist can contain at most 2,000 items");
        }
        entries.push_back(std::exchange(next, {}));
    }
    return entries;
}

Result<std::string> WritePlaylist(const std::vector<PlaylistReference>& entries) {
    if (entries.size() > kPlaylistLimit) {
        return Fail("Too many playlist items");
    }
    std::string text = "#EXTM3U\n";
    for (const PlaylistReference& entry : entries) {
        if (BreaksLine(entry.target)) {
            return Fail("A playlist path contains a line break");
        }
        const std::string target = EncodeTarget(entry);
        if (BreaksLine(target)) {
            return Fail("A playlist URL contains a line break");
        }
        text.append(kTitleTag).append("-1,").append(OnOneLine(entry.title)).append("\n");
        if (entry.source) {
            text.append(kSourceTag).append(EncodeSource(*entry.source)).append("\n");
        }
        text.append(target).append("\n");
    }
    TRY(ReadPlaylistEntries(text, "/"));
    return text;
}

}  // namespace tovrel::app
