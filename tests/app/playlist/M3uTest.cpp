/*
 * Pins down the playlist text format from both sides: what ReadPlaylistEntries accepts, refuses
 * and cleans up, and what WritePlaylist puts out or rejects. The last tests join the two, feeding
 * written text back to the reader and expecting equal entries. SourceLine builds the line that
 * gives the entry after it a remote source.
 */
#include "app/playlist/M3u.h"

#include "base/Encoding.h"
#include "base/Text.h"
#include "support/Test.h"

namespace tovrel::app {
namespace {

using namespace std::string_literals;
using Entries = std::vector<PlaylistReference>;

std::string SourceLine(const std::string& profile) {
    return "#TOVREL-SOURCE:" + EncodeBase64(profile, Base64::UrlSafe) + "\n";
}

// The parentheses matter: they make a vector of that many copies of the line, where braces would
// list two elements.
std::string Repeated(std::string_view line, std::size_t times) {
    return JoinTexts(std::vector(times, line), "");
}

// The input mixes a byte order mark, CRLF, blank lines, a comment and padded paths. A title
// belongs to the next entry only, and the final #EXTINF has no target after it, so it yields
// nothing.
TEST(M3u, ReadsWhatOtherPlayersWrite) {
    const std::string text =
        "\xEF\xBB\xBF#EXTINF:12, Title\r\n\r\n  sub/a%20b#1?.mkv \r\n#EXTINF:3\n../100%.mkv\n"
        "# note\nFILE://LocalHost/x/a%20b.mkv\n/x//as written.mp3\nHTTP://h/a b.mp4\n" +
        SourceLine(R"({"protocol":"ftp","host":"h","remember":true})") + "films/a.mkv\n#EXTINF:1,x";
    // Relative paths resolve against /x, so ../100%.mkv becomes /100%.mkv. Percent escapes are
    // decoded in the file URL but kept in plain paths. The path after a source line stays
    // relative, since it belongs to the server, and the profile's remember flag is not taken over.
    const Entries expected = {
        {.target = "/x/sub/a%20b#1?.mkv", .title = " Title"},
        {.target = "/100%.mkv"},
        {.target = "/x/a b.mkv"},
        {.target = "/x//as written.mp3"},
        {.target = "HTTP://h/a b.mp4"},
        {.target = "films/a.mkv", .source = remote::Config{.protocol = "ftp", .host = "h"}},
    };
    EXPECT_EQ(Must(ReadPlaylistEntries(text, "/x")), expected);
}

TEST(M3u, RefusesMalformedAndOversizedTexts) {
    // Limits are tested on both sides. A line of 1 + 1022 + 1 = 1024 bytes, 4096 times, is exactly
    // 4 MiB and passes, while one byte more fails; 2,000 items pass and 2,001 fail. A sftp trust
    // value counts as a credential, just as a password does.
    const std::pair<std::string, std::string> cases[] = {
        {Repeated("#" + std::string(1022, 'x') + "\n", 4096), "(no error)"},
        {std::string(kLargestPlaylistFile + 1, '\n'), "Playlist exceeds 4 MiB"},
        {std::string(64 * kKiB, 'x'), "A playlist line exceeds 64 KiB"},
        {Repeated("a\n", 2000), "(no error)"},
        {Repeated("a\n", 2001), "A playlist can contain at most 2,000 items"},
        {"a\n#EXT-X-VERSION:3", "HLS manifests are not supported as saved media playlists"},
        {"#TOVREL-SOURCE:e30=", "Invalid playlist source"},
        {SourceLine(R"({"protocol":"ftp","port":"21"})"), "Invalid playlist source"},
        {SourceLine(R"({"protocol":"ftp","user":"a\r\nDELE b"})"), "Invalid playlist source"},
        {SourceLine(R"({"protocol":"ftp","host":"a\u0000b"})"), "Invalid playlist source"},
        {SourceLine(R"({"protocol":"ftp","password":"x"})"), "Playlist sources must not contain credentials"},
        {SourceLine(R"({"protocol":"sftp","trust":"x"})"), "Playlist sources must not contain credentials"},
        {SourceLine(R"({"protocol":"FTP"})"), "Unsupported playlist source"},
        {"file://host/a", "Expected a local file URL"},
        {"file:///a?b", "Expected a local file URL"},
        {"file:a", "Expected a local file URL"},
        {"http:///a", "Playlist URL has no host"},
        {"smb://host/a", "Unsupported playlist URL"},
        {"Side A: one.mp3", "invalid URL scheme"},
        {"file:///a%0Ab", "Invalid playlist path"},
        {"/a\0b"s, "Invalid playlist path"},
    };
    for (const auto& [text, error] : cases) {
        // Only the first 60 characters are printed on failure, as some inputs are megabytes long.
        EXPECT_EQ(ErrorText(ReadPlaylistEntries(text, "/")), error) << text.substr(0, 60);
    }
}

TEST(M3u, WritesEverySourceWithoutCredentials) {
    // Both the password and the trust value must be missing from the written profile, and remember
    // must come out false.
    const remote::Config sftp{
        .protocol = "sftp", .host = "h", .port = 22, .user = "u", .password = "pw", .remember = true, .trust = "key"};
    // The password is here twice, in the URL and in its own field. Both must go, while the user
    // name stays in the URL.
    const remote::Config http{.source = "http://u:pw@h/a.mp4", .protocol = "http", .password = "pw"};
    const Entries entries = {
        {.target = "/x/a b#?.mkv", .title = "A\r\nB\0"s},
        {.target = "/films/a.mkv", .source = sftp},
        {.target = "/a.mp4", .source = http},
    };
    // Carriage return and line feed in the title each become a space, hence the two between A and
    // B. A local path becomes an escaped file URL, an sftp path stays plain after its source line,
    // and an http entry is written as its whole URL.
    EXPECT_EQ(Must(WritePlaylist(entries)),
              "#EXTM3U\n#EXTINF:-1,A  B\nfile:///x/a%20b%23%3F.mkv\n#EXTINF:-1,\n" +
                  SourceLine(R"({"protocol":"sftp","host":"h","port":22,"user":"u","path":"","remember":false})") +
                  "/films/a.mkv\n#EXTINF:-1,\n" +
                  SourceLine(R"({"source":"http://u@h/a.mp4","protocol":"http","host":"","port":0,"user":"",)"
                             R"("path":"","remember":false})") +
                  "http://u@h/a.mp4\n");
}

TEST(M3u, ReadsBackWhatItWrites) {
    // The s suffix keeps the text from ending at its first NUL. In the title the carriage return
    // becomes a space, the NULs vanish, and the vertical tab and space at the end are trimmed, but
    // \x01 survives.
    const Entries entries = Must(ReadPlaylistEntries("#EXTINF:5,a\rb\0c\x01\v\0 \n/x.mp3\n"s, "/"));
    EXPECT_EQ(entries, (Entries{{.target = "/x.mp3", .title = "a bc\x01"}}));
    EXPECT_EQ(Must(ReadPlaylistEntries(Must(WritePlaylist(entries)), "/")), entries);

    // Names on a server or in a torrent may begin or end with white space, which a line does not keep.
    const remote::Config ftp{.protocol = "ftp", .host = "h", .port = 21, .user = "u"};
    const remote::Config torrent{.source = "magnet:?xt=urn:btih:" + std::string(40, 'a'), .protocol = "torrent"};
    // The reader trims plain lines, so these targets come back equal only if the writer preserves
    // their outer white space in another way.
    const Entries spaced = {
        {.target = "/films/a.mkv ", .source = ftp},
        {.target = " /films/b.mkv", .title = "B", .source = ftp},
        {.target = "/Show/clip.mp4\t", .source = torrent},
        {.target = "/films/c.mkv", .source = ftp},
    };
    EXPECT_EQ(Must(ReadPlaylistEntries(Must(WritePlaylist(spaced)), "/")), spaced);
}

TEST(M3u, NeverWritesWhatItCouldNotRead) {
    // Errors count items from 1 and name them by title, or by target if there is none. That name
    // is made fit to show: a line break becomes a space, a password is left out, and a long title
    // is cut to 80 characters. In the last case each line is below 64 KiB, but 100 × 50 KiB is
    // 5000 KiB, above the 4096 allowed.
    const std::pair<Entries, std::string> cases[] = {
        {Entries(2001, {.target = "/a"}), "Too many playlist items"},
        {{{.target = "/a"}, {.target = "/a\nb"}}, "A playlist path contains a line break (item 2: /a b)"},
        {{{.target = "/a", .title = "Web", .source = remote::Config{.source = "http://h/\n", .protocol = "http"}}},
         "A playlist URL contains a line break (item 1: Web)"},
        {{{.target = "/a"}, {.target = "http://u:pw@/a"}}, "Playlist URL has no host (item 2: http://u@/a)"},
        {{{.target = "/a", .title = std::string(64 * kKiB, 'x')}},
         "A playlist line exceeds 64 KiB (item 1: " + std::string(80, 'x') + "…)"},
        {Entries(100, {.target = "/a", .title = std::string(50 * kKiB, 'x')}), "Playlist exceeds 4 MiB"},
    };
    for (const auto& [entries, error] : cases) {
        EXPECT_EQ(ErrorText(WritePlaylist(entries)), error);
    }
}

}  // namespace
}  // namespace tovrel::app
