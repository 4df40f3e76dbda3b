/*
 * Drives the whole application with messages and fetches what it then serves, to check how films
 * and songs are presented to an AirPlay receiver. A test opens a folder, plays a file, which
 * yields the session, and sends airplay-prepare with a query number that the answering events
 * repeat. FFmpeg and plain HTTP requests take the part of the receiver. HeldFolder stalls the
 * reads of a part of a film, so that the time between the start and the end of the packaging can
 * be observed.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/core.h>

#include "app/App.h"
#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Text.h"
#include "equalizer/Settings.h"
#include "remote/Local.h"
#include "support/Fetch.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/app/TestApp.h"

namespace tovrel::app {
namespace {

/// The local disk, whose reads between `from` and `to` wait until they are released.
class HeldFolder final : public remote::FS {
public:
    // These are atomic because the test releases the hold while reads of the application wait on
    // other threads.
    std::atomic<std::int64_t> from = 0;
    std::atomic<std::int64_t> to = 0;
    std::atomic<bool> held = false;

    Result<void> Close() override { return {}; }
    std::string ID() const override { return "held"; }
    Result<std::vector<remote::Entry>> List(const Context& context, const std::string& folder) override {
        return disk_.List(context, folder);
    }
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override {
        // A read waits if it overlaps the half-open range at all. With from = 100 and to = 200, 50
        // bytes at offset 60 reach 110 and wait, while 50 bytes at offset 50 end exactly at 100
        // and pass. The condition is checked again after each sleep, so clearing `held` lets the
        // read go on, and a cancelled context ends it with an error.
        while (held && offset + static_cast<std::int64_t>(buffer.size()) > from && offset < to) {
            TRY(context.Sleep(5ms));
        }
        return disk_.ReadAt(context, path, buffer, offset);
    }
    Result<void> Rename(const Context& context, const std::string& a, const std::string& b) override {
        return disk_.Rename(context, a, b);
    }

private:
    remote::Local disk_;
};

/// The mean loudness of the first audio stream, in dB.
double MeanVolume(const std::string& input) {
    // The path is passed as $0, so that the shell does not interpret the characters in it. FFmpeg
    // logs to the standard error, which is why that is redirected.
    const std::string log =
        Output({{"sh", "-c", "ffmpeg -nostdin -i \"$0\" -map 0:a:0 -af volumedetect -f null - 2>&1", input}});
    const auto at = log.find("mean_volume: ");
    EXPECT_NE(at, std::string::npos) << log;
    // The label is 13 characters long, so "mean_volume: -21.3 dB" leaves "-21.3" as the first
    // field.
    return ParseNumber<double>(Fields(log.substr(at + 13)).front()).value_or(0);
}

/// The checksum of the decoded pictures.
std::string PictureChecksum(const std::string& input) {
    // Hashing the decoded pictures instead of the file makes the result independent of the
    // container, so a film and its repackaged copy can be compared.
    return FFmpeg({"-i", input, "-map", "0:v:0", "-f", "md5", "-"});
}

std::string Md5(const std::string& bytes) {
    const TempFolder folder;
    Must(WriteFileAtomically(folder / "x", bytes));
    // md5sum prints the checksum first and the file name after it.
    return std::string(Fields(Output({{"md5sum", folder / "x"}})).front());
}

class AirPlayTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_LAN();
        app.Send("previews", {{"enabled", false}});
    }

    void Open(const std::string& folder) {
        app.Send("local", {{"path", folder}});
        app.Await("listing");
    }

    // Has to run before Prepare, which sends the session kept here. A request with another session
    // gets no answer.
    void Play(const std::string& path) {
        app.Send("play", {{"path", path}});
        session = app.Await("play", {{"path", path}})["session"].Text();
    }

    // Returns without waiting, for the tests that expect an error, silence or a long preparation.
    // Ready is the variant that waits for success.
    void Prepare(std::uint64_t query, json::Object fields = {}) {
        fields.Set("session", session);
        fields.Set("query", query);
        app.Send("airplay-prepare", std::move(fields));
    }

    json::Value Ready(std::uint64_t query, json::Object fields = {}) {
        Prepare(query, std::move(fields));
        return app.Await("airplay-ready", {{"query", query}});
    }

    /// Plays a 90 s film whose second half, but for its last `tail` bytes, is held back.
    std::shared_ptr<HeldFolder> PlayHeldFilm(std::int64_t tail) {
        const std::string movie = media / "movie.mkv";
        // Copying the streams into Matroska makes a film that has to be packaged, whereas the MP4
        // would be served as it is.
        FFmpeg({"-i", MakeVideo(media / "source.mp4", {.seconds = 90, .size = "320x180"}), "-c", "copy", movie});
        const std::int64_t size = Must(Stat(movie)).size;
        auto held = std::make_shared<HeldFolder>();
        held->from = size / 2;
        // A tail above zero leaves the end of the file readable, which is where FFmpeg writes the
        // Matroska index by default. With a tail of 0 everything from the middle on is held.
        held->to = size - tail;
        // The hold is in place before the application gets the source. Otherwise it could read
        // past the middle first.
        held->held = true;
        app.app().OpenSource(held, media.path());
        app.Await("listing");
        Play(movie);
        return held;
    }

    static std::string Entry(const json::Value& ready, const std::string& entry) {
        const std::string& url = ready["url"].Text();
        return url.substr(0, url.rfind('/') + 1) + entry;
    }

    // The preamp is in dB, and a negative one makes the sound quieter.
    static json::Object Louder(double preamp) {
        return {{"equalizer", equalizer::Settings{.enabled = true, .preamp = preamp}}};
    }

    const TempFolder home;
    const TempFolder media;
    /// Where presentations are served.
    delivery::ListenFactory listen = delivery::ListenLAN;
    // The lambda looks `listen` up at each call, so a test can replace it after the application
    // has been built. The application is declared after the folders and `listen`, and is therefore
    // destroyed before them.
    TestApp app{home.path(), {.airplayListen = [this](const Context& context) { return listen(context); }}};
    std::string session;
};

TEST_F(AirPlayTest, ServesEachStrategyToARealClient) {
    const std::string film = MakeVideo(media / "film.mp4", {.seconds = 4});
    const std::string song = MakeAudio(media / "song.mp3", 3);
    const std::string srt = media / "captions.srt";
    // The first caption runs across the boundary between the first two caption segments, so both
    // have to contain it. The second one starts long after the first segment.
    Must(WriteFileAtomically(srt,
                             "1\n00:00:05,500 --> 00:00:07,000\nAcross\n\n2\n00:00:13,000 --> 00:00:14,000\nLast\n\n"));
    const std::string movie = media / "movie.mkv";
    FFmpeg({"-i", MakeVideo(media / "source.mp4", {.seconds = 15}), "-i", srt, "-map", "0", "-map", "1", "-c", "copy",
            "-c:s", "srt", "-metadata:s:s:0", "title=Eng\"lish", "-metadata:s:s:0", "language=eng", movie});
    Open(media.path());

    Play(film);
    auto ready = Ready(1);
    EXPECT_EQ(ready["mode"].Text(), "direct");
    EXPECT_EQ(ready["content_type"].Text(), "video/mp4");
    EXPECT_FALSE(ready["progressive"].IsTrue());
    EXPECT_TRUE(ready["url"].Text().starts_with("http://192.168.77.2:")) << ready["url"].Text();
    EXPECT_TRUE(ready["url"].Text().ends_with("/video.mp4"));
    // A direct presentation is the file itself, byte for byte.
    EXPECT_EQ(Md5(Fetch(ready["url"].Text()).body), Md5(Must(ReadFile(film))));

    Play(song);
    ready = Ready(2);
    EXPECT_EQ(ready["mode"].Text(), "direct-audio");
    EXPECT_TRUE(ready["audio"].IsTrue());
    EXPECT_NEAR(ready["duration"].Number(), 3, 0.1);
    EXPECT_NEAR(MeanVolume(ready["url"].Text()), MeanVolume(song), 0.2);

    Play(movie);
    ready = Ready(3);
    EXPECT_EQ(ready["mode"].Text(), "hls-remux");
    EXPECT_TRUE(ready["progressive"].IsTrue());
    // No captions are selected by default, which agrees with DEFAULT=NO in the playlist below.
    EXPECT_EQ(ready["default_subtitle"].Number(), -1);
    EXPECT_TRUE(app.All("airplay-progress").size() >= 1);
    // The client follows the playlist to its end, so it waits for the packaging to complete.
    EXPECT_EQ(PictureChecksum(ready["url"].Text()), PictureChecksum(movie));
    EXPECT_NEAR(ReadLength(ready["url"].Text()), 15, 0.5);
    const std::string master = Fetch(ready["url"].Text()).body;
    // The title was given as Eng"lish. A quote inside a quoted playlist attribute would end it
    // early, so the name has to arrive without it.
    EXPECT_TRUE(Contains(master, R"x(NAME="English (1)",DEFAULT=NO,AUTOSELECT=YES,URI="sub-0.m3u8",LANGUAGE="eng")x"))
        << master;
    EXPECT_TRUE(Contains(master, "#EXT-X-STREAM-INF:BANDWIDTH=50000000,SUBTITLES=\"subs\"\nvideo.m3u8\n")) << master;
    // The caption segments are fetched after their playlist has been closed, since before that one
    // of them might not exist yet.
    ASSERT_TRUE(Eventually([&] { return Contains(Fetch(Entry(ready, "sub-0.m3u8")).body, "#EXT-X-ENDLIST"); }));
    const std::string first = Fetch(Entry(ready, "sub-0/000000.vtt")).body;
    const std::string second = Fetch(Entry(ready, "sub-0/000001.vtt")).body;
    EXPECT_TRUE(Contains(first, "Across")) << first;
    EXPECT_TRUE(Contains(second, "Across")) << second;
    EXPECT_FALSE(Contains(first, "Last"));

    // The number in the name is a time in milliseconds, so this asks for the picture at 1.5 s.
    const auto frame = Fetch(Entry(ready, "frame-1500.jpg"));
    EXPECT_EQ(frame.status, 200);
    EXPECT_EQ(frame.headers.Get("Content-Type"), "image/jpeg");
    EXPECT_TRUE(frame.body.starts_with("\xFF\xD8"));
    // The last moment of a segment, after its last frame, shows that frame.
    const std::string playlist = Fetch(Entry(ready, "video.m3u8")).body;
    // An entry "#EXTINF:6.000," gives 6, and the frame asked for is then 6000 - 10 = 5990, just
    // before the segment ends.
    const double firstSegment = ParseNumber<double>(Cut(Cut(playlist, "#EXTINF:")->second, ",")->first).value_or(0);
    const auto end = Fetch(Entry(ready, fmt::format("frame-{}.jpg", static_cast<int>(firstSegment * 1000) - 10)));
    EXPECT_EQ(end.status, 200) << firstSegment;
    EXPECT_TRUE(end.body.starts_with("\xFF\xD8"));
    // A time has one accepted spelling, so a leading zero is refused. The second name asks for 15
    // s, the very end of a 15 s film, where there is no picture left.
    EXPECT_EQ(Fetch(Entry(ready, "frame-01500.jpg")).status, 404);
    EXPECT_EQ(Fetch(Entry(ready, "frame-15000.jpg")).status, 404);

    // The same file again is served from the cache at once.
    Play(movie);
    ready = Ready(4);
    EXPECT_EQ(app.Await("airplay-progress", {{"query", 4}})["text"].Text(), "Using the prepared AirPlay copy…");
    // A finished copy is announced as VOD from the start. A packaging that still grows is
    // announced as EVENT, as the test with the slow source shows.
    EXPECT_TRUE(Contains(Fetch(Entry(ready, "video.m3u8")).body, "#EXT-X-PLAYLIST-TYPE:VOD"));
    EXPECT_TRUE(app.All("airplay-error").empty());
}

TEST_F(AirPlayTest, PutsTheSoundThroughTheEqualizer) {
    const std::string film = MakeVideo(media / "film.mp4", {.seconds = 4});
    Open(media.path());
    Play(film);
    // Without the equalizer this MP4 would be served directly. Changed samples cannot be taken
    // from the file, so it has to be packaged.
    const auto ready = Ready(1, Louder(-12));
    EXPECT_EQ(ready["mode"].Text(), "hls-eq");
    EXPECT_NEAR(MeanVolume(ready["url"].Text()), MeanVolume(film) - 12, 1);
}

TEST_F(AirPlayTest, HandsOverBeforeASlowSourceIsPackaged) {
    const auto held = PlayHeldFilm(2 * kMiB);
    const auto ready = Ready(1);
    // The second half of the film cannot be read yet, so the answer must have come before the end
    // of the packaging. The playlist shows it by being open.
    const std::string playlist = Fetch(Entry(ready, "video.m3u8")).body;
    EXPECT_TRUE(Contains(playlist, "#EXT-X-PLAYLIST-TYPE:EVENT")) << playlist;
    EXPECT_FALSE(Contains(playlist, "#EXT-X-ENDLIST")) << playlist;
    held->held = false;
    EXPECT_TRUE(Eventually([&] { return Contains(Fetch(Entry(ready, "video.m3u8")).body, "#EXT-X-ENDLIST"); }));
    // Packaged whole, it reads as a film, though it began as a stream.
    EXPECT_NEAR(ReadLength(ready["url"].Text()), 90, 0.5);
    EXPECT_TRUE(app.All("airplay-error").empty());
}

TEST_F(AirPlayTest, LeavesNothingBehindWhenStoppedBeforeTheHandOver) {
    const auto held = PlayHeldFilm(0);
    const std::string cache = home / "Tovrel/airplay";
    const auto packagings = [&] {
        std::vector<std::string> names;
        // A folder that cannot be read, for example because it does not exist yet, counts as
        // empty.
        for (const FileInfo& entry : ReadFolder(cache).value_or(std::vector<FileInfo>())) {
            names.push_back(entry.name);
        }
        return names;
    };
    // With extra buffering the whole film has to lie ahead, which the held source never lets happen.
    Prepare(1, {{"enabled", true}});
    // The progress line proves that the packaging is under way. Without this wait the later check
    // for an empty folder could pass before anything had been written.
    ASSERT_TRUE(Eventually([&] {
        return std::ranges::any_of(app.All("airplay-progress"), [](const json::Value& line) {
            return line["text"].Text().starts_with("Preparing AirPlay — ") &&
                   line["text"].Text().ends_with(" / 90 s buffered…");
        });
    }));
    ASSERT_EQ(packagings().size(), 1u);
    EXPECT_TRUE(packagings().front().starts_with(".hls-"));

    app.Send("airplay-stop", {{"query", 1}});
    // The film is still held here and is released afterwards, so the stop has to break off the
    // waiting read instead of waiting for it to finish.
    EXPECT_TRUE(Eventually([&] { return packagings().empty(); }));
    held->held = false;
    EXPECT_TRUE(app.All("airplay-ready").empty());
    EXPECT_TRUE(app.All("airplay-error").empty());
}

TEST_F(AirPlayTest, KeepsTheOldStreamUntilItsReplacementIsCommitted) {
    const std::string film = MakeVideo(media / "film.mp4", {.seconds = 4});
    Open(media.path());
    Play(film);

    // Stale or foreign requests get no answer at all.
    Prepare(0);
    app.Send("airplay-prepare", {{"session", "other"}, {"query", 7}});
    // A valid request follows the two bad ones, so that their silence is judged after an answer
    // has come and not at once.
    const auto first = Ready(1);
    EXPECT_TRUE(app.All("airplay-ready").size() == 1 && app.All("airplay-error").empty());

    const std::string origin = first["url"].Text().substr(0, first["url"].Text().find('/', 7));
    // The right file name below an invented path must not lead to the stream.
    EXPECT_EQ(Fetch(origin + "/" + std::string(64, 'a') + "/video.mp4").status, 404);
    EXPECT_EQ(Fetch(first["url"].Text(), {}, "POST").status, 405);

    auto fields = Louder(-6);
    fields.Set("replace", true);
    const auto second = Ready(2, fields);
    EXPECT_TRUE(second["replace"].IsTrue());
    // The replacement is ready but not committed, and until then the receiver may still be reading
    // from the first stream.
    EXPECT_EQ(Fetch(first["url"].Text()).status, 200);
    app.Send("airplay-commit", {{"query", 2}});
    // After the commit the old stream is taken down. The wait ends when the request itself fails.
    EXPECT_TRUE(Eventually([&] {
        return !http::Client().Send({}, {"GET", Must(http::Url::Parse(first["url"].Text())), {}});
    }));

    // A replacement that fails is discarded, and the committed stream goes on.
    fields = {{"replace", true}, {"equalizer", equalizer::Settings{.enabled = true, .preamp = 99}}};
    Prepare(3, fields);
    EXPECT_TRUE(app.Await("airplay-error", {{"query", 3}})["replace"].IsTrue());
    app.Send("airplay-discard", {{"query", 3}});
    EXPECT_EQ(Fetch(Entry(second, "video.m3u8")).status, 200);

    // The stop carries query 3, that of the discarded replacement, and still ends the committed
    // stream of query 2.
    app.Send("airplay-stop", {{"query", 3}});
    EXPECT_TRUE(Eventually([&] {
        return !http::Client().Send({}, {"GET", Must(http::Url::Parse(second["url"].Text())), {}});
    }));
}

// Where the computer has no address that a receiver could reach, the start fails after the packaging has begun. The
// user reads that reason, and not the packaging's own end.
TEST_F(AirPlayTest, TellsWhyAPreparedVideoCannotBeServed) {
    // Has to be set before Prepare, because the application calls whatever `listen` holds when it
    // starts to serve.
    listen = [](const Context&) -> Result<http::Listener> { return Fail("No network address for AirPlay"); };
    const auto held = PlayHeldFilm(2 * kMiB);
    Prepare(1);
    app.Await("airplay-error", {{"query", 1}, {"text", "No network address for AirPlay"}});
    held->held = false;
    EXPECT_EQ(app.All("airplay-error").size(), 1u);
}

}  // namespace
}  // namespace tovrel::app
