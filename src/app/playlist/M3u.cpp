/*
 * Reads and writes M3U playlists whose entries may point to local files, web addresses or items on
 * a described server. Reading gathers the tags of an entry until its target line completes it.
 * Server profiles travel as encoded JSON in a comment line of their own, stripped of credentials
 * when written and refused when they carry a password or trust data. Writing passes its own output
 * through the reader, so both sides apply the same limits.
 */
#include "app/playlist/M3u.h"

#include <algorithm>
#include <utility>

#include <fmt/core.h>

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
/// The exact path on a server or in a torrent, where the target line would lose white space at either end.
constexpr std::string_view kPathTag = "#TOVREL-PATH:";
constexpr std::size_t kLongestNameInError = 80;
constexpr std::string_view kProtocols[] = {"ftp", "sftp", "http", "https", "filebrowser", "torrent"};

bool BreaksLine(std::string_view text) {
    // The `sv` suffix keeps the zero byte in the set; as a plain C string it would end before it.
    return text.find_first_of("\r\n\0"sv) != text.npos;
}

Result<remote::Config> DecodeSource(std::string_view encoded) {
    // Text that is not Base64 becomes an empty string, which then fails as JSON, so both kinds of
    // damage end in the same error.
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
    // Whatever the file says, a profile from a playlist is not marked to be remembered.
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
    // Tested before the URL, so an absolute path is taken literally, with any percent sign or
    // colon in it.
    if (path::IsAbsolute(line)) {
        return std::string(line);
    }
    const auto url = http::Url::Parse(line);
    // Without a colon the line cannot have been meant as a full URL, so a failed parse still
    // leaves a file name relative to the playlist's folder.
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
    // For an HTTP profile the address is in the profile itself, so that is written in place of the
    // entry's target.
    return WithoutPassword(entry.source && IsHttpProfile(*entry.source) ? entry.source->source : entry.target);
}

// Each break becomes a space of its own, so a carriage return with its line feed leaves two.
std::string OnOneLine(std::string title) {
    std::erase(title, '\0');
    std::ranges::replace(title, '\r', ' ');
    std::ranges::replace(title, '\n', ' ');
    return title;
}

/// Adds what a line says to `next`. True when the line was the target, which completes the entry.
Result<bool> ReadLine(std::string_view line, const std::string& folder, PlaylistReference& next) {
    // Must come before the general test for `#`, which would skip these tags as comments and read
    // the media segments as items.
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
    if (line.starts_with(kPathTag)) {
        next.target = DecodeBase64(line.substr(kPathTag.size()), Base64::UrlSafe).value_or("");
        if (next.target.empty()) {
            return Fail("Invalid playlist path");
        }
    }
    if (line.empty() || line.starts_with('#')) {
        return false;
    }
    // The exact path stands only for the line that it was written with, and only on a server.
    if (!next.source || TrimSpace(next.target) != line) {
        next.target = line;
    }
    if (!next.source) {
        TRY_ASSIGN(next.target, DecodeTarget(line, folder));
    }
    // Checked after decoding, since an encoded path can contain a break that the line itself could
    // not.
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
    // The byte order mark has to go first, or the first line would not be recognized as a tag.
    for (const std::string_view line : Split(TrimPrefix(text, kByteOrderMark), "\n")) {
        // Measured before trimming and without the line feed, which is why a line of exactly 64
        // KiB is already too long.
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
        // Resets `next`, so a title or profile does not carry over to the following entry. Tags
        // after the last target are dropped.
        entries.push_back(std::exchange(next, {}));
    }
    return entries;
}

Result<std::string> WritePlaylist(const std::vector<PlaylistReference>& entries) {
    if (entries.size() > kPlaylistLimit) {
        return Fail("Too many playlist items");
    }
    std::string text = "#EXTM3U\n";
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const PlaylistReference& entry = entries[index];
        const std::string target = EncodeTarget(entry);
        // The user has to find the item that keeps the playlist from being saved.
        const auto refuse = [&](const std::string& text) {
            // The name falls back to the target without its password, because it is shown in the
            // error.
            std::string name = OnOneLine(entry.title.empty() ? WithoutPassword(entry.target) : entry.title);
            if (name.size() > kLongestNameInError) {
                // The cut counts bytes and may split a character, which `ToValidUtf8` repairs.
                name = ToValidUtf8(name.substr(0, kLongestNameInError)) + "…";
            }
            return Fail(fmt::format("{} (item {}: {})", text, index + 1, name));
        };
        // The raw target is tested as well, because escaping it into a file URL could hide the
        // break from the next test.
        if (BreaksLine(entry.target)) {
            return refuse("A playlist path contains a line break");
        }
        if (BreaksLine(target)) {
            return refuse("A playlist URL contains a line break");
        }
        std::string lines = std::string(kTitleTag) + "-1," + OnOneLine(entry.title) + "\n";
        if (entry.source) {
            lines.append(kSourceTag).append(EncodeSource(*entry.source)).append("\n");
        }
        // Reading trims the target line, so a server path with white space at either end is stored
        // a second time in encoded form. Targets that differ from the entry's own, as for HTTP
        // profiles, do not need it.
        if (entry.source && target == entry.target && TrimSpace(target) != target) {
            lines.append(kPathTag).append(EncodeBase64(target, Base64::UrlSafe)).append("\n");
        }
        lines.append(target).append("\n");
        // Reading each entry alone ties a refusal to its item number.
        if (const auto read = ReadPlaylistEntries(lines, "/"); !read) {
            return refuse(read.error().text());
        }
        text += lines;
    }
    // The whole text is read once more for the limit that no single entry shows, the size of the
    // file.
    TRY(ReadPlaylistEntries(text, "/"));
    return text;
}

}  // namespace tovrel::app
