/*
 * Checks what a user gets to see of a playlist item: the name and address derived from its
 * reference, with passwords removed, and the title and description made from probe output in JSON.
 */
#include "app/playlist/PlaylistItem.h"

#include "app/playlist/PlaylistMedia.h"
#include "support/Test.h"

namespace tovrel::app {
namespace {

TEST(PlaylistItem, IsNamedAndShownWithoutPasswords) {
    using remote::Config;
    // Local paths are shown as they stand, while a URL's name is its last path segment decoded, or
    // its host if there is none. The : and @ in a query are not taken for a login. Passwords are
    // removed even from addresses with a malformed port or a slash in the password.
    const struct {
        PlaylistReference reference;
        const char* name;
        const char* shown;
    } cases[] = {
        {{.target = "/x/a%20b?.mkv"}, "a%20b?.mkv", "/x/a%20b?.mkv"},
        {{.target = "HTTP://Host"}, "host", "http://host/"},
        {{.target = "http://h/a/b%20c/?to=x:y@z"}, "b c", "http://h/a/b%20c/?to=x:y@z"},
        {{.target = "http://u:pw@h/a.mp3"}, "a.mp3", "http://h/a.mp3"},
        {{.target = "http://u:pw@h:port/a.mp3"}, "a.mp3", "http://u@h:port/a.mp3"},
        {{.target = "http://u:p/w@h"}, "h", "http://u@h"},
        {{.target = "/a.mkv", .source = Config{.source = "https://u:pw@h", .protocol = "filebrowser"}},
         "a.mkv",
         "https://u@h · /a.mkv"},
        {{.target = "/a b.mkv",
          .source = Config{.protocol = "sftp", .host = "h", .port = 2, .user = "u", .password = "pw"}},
         "a b.mkv",
         "sftp://u@h:2/a%20b.mkv"},
    };
    for (const auto& [reference, name, shown] : cases) {
        const PlaylistItem item = PlaylistItem::From(reference);
        EXPECT_EQ(item.name, name);
        EXPECT_EQ(item.target, shown);
    }
}

TEST(PlaylistMedia, DescribesTagsContainerAndStreams) {
    const PlaylistMedia media = Must(DescribeMedia(R"({
        "format": {"format_name": "matroska", "duration": "7205.9", "bit_rate": "1000",
                   "tags": {"TITLE": "Song", "ARTIST": "Band"}},
        "streams": [
            {"codec_type": "audio", "codec_name": "aac", "profile": "LC", "sample_rate": "44100", "channels": 2,
             "tags": {"LANGUAGE": "eng"}},
            {"codec_type": "video", "codec_name": "png", "width": 6, "height": 4, "avg_frame_rate": "0/0",
             "disposition": {"attached_pic": 1}}]})"));
    EXPECT_EQ(media.title, "Song");
    // Tags come out sorted by name, not in input order. The duration drops its fraction and does
    // not roll over into hours: 7205 s = 120 × 60 + 5, so 120:05.
    EXPECT_EQ(media.detail,
              "ARTIST: Band\nTITLE: Song\nDuration: 120:05\nContainer: matroska\nBit rate: 1000 bit/s\n"
              "AUDIO: aac · LC · 44100 Hz · 2 channels · eng\nVIDEO: png · 6×4 · 0/0 fps");
    // An attached picture is listed as a video stream, but the file still counts as audio.
    EXPECT_TRUE(media.audio);
    // Streams must be an array; an object is an error, not an empty list.
    EXPECT_FALSE(DescribeMedia(R"({"streams": {}})"));
}

}  // namespace
}  // namespace tovrel::app
