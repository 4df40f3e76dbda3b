/*
 * Publishes a prepared film or song over HTTP and checks the playlists, segments, subtitles and
 * frames that come back. A test builds an HlsJob through Served, hands it a list of segments with
 * Adopt and then fetches entries by name. What is listed and what lies in the folder are separate,
 * so an entry can be known and still be missing. The first request for the video playlist settles
 * its kind and start for later ones.
 */
#include <atomic>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/Path.h"
#include "delivery/Hls.h"
#include "http/Server.h"
#include "support/Fetch.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

// The title, the handler name and the language are the tags from which the master playlist makes a
// track's name and attributes. Empty ones stand for tags that say nothing.
Track Subtitle(std::string title, std::string handler, std::string language = {}, bool isDefault = false) {
    Track track{.type = "subtitle", .codec = "subrip"};
    track.tags.values = {{"title", std::move(title)}, {"handler_name", std::move(handler)}, {"language", language}};
    track.disposition.isDefault = isDefault ? 1 : 0;
    return track;
}

// A cover is stored as a video track, and only the attached-picture mark tells it from a film.
Track Cover() {
    Track track{.type = "video", .codec = "mjpeg"};
    track.disposition.attachedPicture = 1;
    return track;
}

// Names count from 0 in list order, as in seg-000000.ts. An index that is not complete means that
// more segments may follow.
HlsIndex Segments(std::vector<double> seconds, bool complete) {
    HlsIndex index{.target = 6, .complete = complete};
    for (const double length : seconds) {
        index.segments.push_back({fmt::format("seg-{:06d}.ts", index.segments.size()), length});
    }
    return index;
}

/// A job that has published what the test gives it, served on loopback. Its FFmpeg cannot be started.
class Served {
public:
    Served(const std::string& folder, Info info, double duration, std::function<double()> position = {})
        : cache_(runner_, folder, 0, false),
          job_(std::make_shared<HlsJob>("", cache_, folder, std::move(info), duration, std::move(position))),
          presentation_(job_->presentation([] {})),
          server_(Must(http::Listener::Open()), presentation_.handler) {}

    HlsJob& job() { return *job_; }
    Fetched Get(const std::string& entry, const std::string& method = "GET") {
        return Fetch(server_.origin() + "/" + entry, {}, method);
    }

private:
    // The order of these members matters. Each of the later ones is built from those before it,
    // and they are destroyed in reverse, so the server goes before the presentation and job that
    // answer its requests.
    ffmpeg::Runner runner_{"/nonexistent/ffmpeg"};
    Remux cache_;
    std::shared_ptr<HlsJob> job_;
    Presentation presentation_;
    http::Server server_;
};

const Info kFilm{.format = {.name = "matroska,webm"},
                 .tracks = {{.type = "video", .codec = "h264"}, {.type = "audio", .codec = "aac"}}};

// A track is named after its title, else its handler, else its position. The number in brackets
// keeps equal names apart.
TEST(HlsPresentation, NamesItsSubtitleTracksInTheMasterPlaylist) {
    const TempFolder folder;
    Info film = kFilm;
    // The playlist puts names in quotes and has no way to escape one, so the quote is dropped and
    // "English (1)" remains.
    film.tracks.push_back(Subtitle("Eng\"lish", "", "eng"));
    film.tracks.push_back(Subtitle("", "SubtitleHandler", "", true));
    film.tracks.push_back(Subtitle("", ""));
    Served served(folder.path(), film, 20);
    EXPECT_EQ(served.job().Master(),
              "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-INDEPENDENT-SEGMENTS\n"
              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English (1)\",DEFAULT=NO,AUTOSELECT=YES,"
              "URI=\"sub-0.m3u8\",LANGUAGE=\"eng\"\n"
              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"SubtitleHandler (2)\",DEFAULT=YES,AUTOSELECT=YES,"
              "URI=\"sub-1.m3u8\"\n"
              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Subtitles 3 (3)\",DEFAULT=NO,AUTOSELECT=YES,"
              "URI=\"sub-2.m3u8\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=50000000,SUBTITLES=\"subs\"\nvideo.m3u8\n");

    // The cover must not turn the song into a video: the playlist states an audio codec and a much
    // lower bandwidth than for a film.
    const Info song{.format = {.name = "mp3"}, .tracks = {{.type = "audio", .codec = "mp3"}, Cover()}};
    Served sound(folder.path(), song, 20);
    EXPECT_TRUE(
        sound.job().Master().ends_with("#EXT-X-STREAM-INF:BANDWIDTH=320000,CODECS=\"mp4a.40.2\"\nvideo.m3u8\n"));
}

TEST(HlsPresentation, KeepsTheKindAndStartOfItsFirstRequest) {
    const TempFolder folder;
    std::atomic<double> position = 300;
    Served early(folder.path(), kFilm, 150, [&] { return position.load(); });
    // Twenty segments of 6 s make 120 s, less than the position of 300. The start is held just
    // before the published end, at 119.95. As the list is still growing, its kind is EVENT.
    early.job().Adopt(Segments(std::vector<double>(20, 6), false));
    std::string playlist = early.Get("video.m3u8").body;
    EXPECT_TRUE(playlist.find("#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-START:TIME-OFFSET=119.950000,") != std::string::npos)
        << playlist;
    EXPECT_FALSE(playlist.ends_with("#EXT-X-ENDLIST\n"));

    // The position and the index change after the first request. A player that reloads the list
    // must find the same kind and start, so only the new segments and the end mark are added.
    position = 10;
    early.job().Adopt(Segments(std::vector<double>(25, 6), true));
    playlist = early.Get("video.m3u8").body;
    EXPECT_TRUE(playlist.find("#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-START:TIME-OFFSET=119.950000,") != std::string::npos)
        << playlist;
    EXPECT_TRUE(playlist.ends_with("#EXT-X-ENDLIST\n"));

    // The same complete index, first requested when nothing more can follow, gives VOD and starts
    // at the true position.
    Served late(folder.path(), kFilm, 150, [&] { return position.load(); });
    late.job().Adopt(Segments(std::vector<double>(25, 6), true));
    EXPECT_TRUE(late.Get("video.m3u8").body.find("TIME-OFFSET=10.000000,") != std::string::npos);
    EXPECT_TRUE(late.Get("video.m3u8").body.find("#EXT-X-PLAYLIST-TYPE:VOD\n") != std::string::npos);
}

// Runs the entries through one server, with names that are just inside and just outside what the
// job offers.
TEST(HlsPresentation, AnswersEachEntry) {
    const TempFolder folder;
    Must(WriteFileAtomically(folder / "seg-000000.ts", "packets"));
    Info film = kFilm;
    film.tracks.push_back(Subtitle("", ""));
    Served served(folder.path(), film, 20);
    // These lengths add up to the 20 s of the film and give segments 0 to 3, which the subtitle
    // segments follow.
    served.job().Adopt(Segments({6, 6, 6, 2}, true));

    // Frames are named by milliseconds, so for 20 s the last is 19999. A number has one accepted
    // spelling: frames take no sign or leading zero, subtitle segments need six digits. An empty
    // type or a null body is not compared, whereas an empty body is.
    const struct {
        const char* method;
        std::string entry;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"GET", "seg-000000.ts", 200, "video/mp2t", "packets"},
        {"HEAD", "seg-000000.ts", 200, "video/mp2t", ""},
        {"GET", "seg-000001.ts", 404, "", "404 page not found"},  // listed, but its file is gone
        {"GET", "seg-000004.ts", 404, "", "404 page not found"},
        {"GET", "sub-0.m3u8", 200, "application/vnd.apple.mpegurl", nullptr},
        {"GET", "sub-1.m3u8", 404, "", "404 page not found"},
        {"GET", "sub-0/000003.vtt", 503, "", "Subtitles unavailable"},
        {"GET", "sub-0/3.vtt", 404, "", "404 page not found"},
        {"GET", "sub-0/000004.vtt", 404, "", "404 page not found"},
        // A frame needs no decoding to be announced; this FFmpeg cannot decode it.
        {"HEAD", "frame-1500.jpg", 200, "image/jpeg", ""},
        {"HEAD", "frame-19999.jpg", 200, "image/jpeg", ""},
        {"GET", "frame-1500.jpg", 503, "", "Frame unavailable"},
        {"HEAD", "frame-20000.jpg", 404, "", ""},
        {"GET", "frame-01500.jpg", 404, "", "404 page not found"},
        {"GET", "frame--1500.jpg", 404, "", "404 page not found"},
        {"GET", "frame-+1500.jpg", 404, "", "404 page not found"},
        {"GET", "frame-.jpg", 404, "", "404 page not found"},
        {"GET", "other.m3u8", 404, "", "404 page not found"},
    };
    for (const auto& test : cases) {
        const Fetched answer = served.Get(test.entry, test.method);
        EXPECT_EQ(answer.status, test.status) << test.method << " " << test.entry;
        if (*test.type) {
            EXPECT_EQ(answer.headers.Get("Content-Type"), test.type) << test.entry;
        }
        if (test.body) {
            EXPECT_EQ(answer.body, test.body) << test.method << " " << test.entry;
        }
    }

    // Once the captions are there, the same entry that gave 503 is answered. Segment 3 covers 18 s
    // to 20 s, and the cue that runs on to 21 s keeps its full times.
    Must(WriteFileAtomically(folder / "caption-0.vtt", "WEBVTT\n\n00:19.000 --> 00:21.000\nLast words\n"));
    const Fetched captions = served.Get("sub-0/000003.vtt");
    EXPECT_EQ(captions.headers.Get("Content-Type"), "text/vtt; charset=utf-8");
    EXPECT_TRUE(captions.body.ends_with("\n\n00:19.000 --> 00:21.000\nLast words\n\n")) << captions.body;

    // After a failed end the entries answer 503, even the segment whose file is still in the
    // folder.
    served.job().End(Fail("exit status 1"));
    for (const std::string entry : {"master.m3u8", "seg-000000.ts", "frame-1500.jpg"}) {
        const Fetched answer = served.Get(entry);
        EXPECT_EQ(answer.status, 503) << entry;
        EXPECT_EQ(answer.body, "Preparation stopped") << entry;
    }
}

}  // namespace
}  // namespace tovrel::delivery
