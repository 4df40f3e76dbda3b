/*
 * Checks the aids for seeking: preview cards, the search for scene changes, the waveform and the
 * windows a minute away. Most test media have brightness, colour or loudness set by time, so that
 * results can be compared with computed values. FlakySource serves one file and can fail or hang
 * in its middle; the fixture plays it in a TestApp, which can be restarted on the same home
 * folder. After a restart without FFmpeg the answers have to come from the cache, which shows that
 * they were stored. Report plays the part of the player, whose duration and buffer steer the
 * previews.
 */
#include <atomic>
#include <cstdlib>
#include <optional>

#include "app/playback/seek/RollingWindows.h"
#include "app/playback/seek/SceneIndex.h"
#include "base/ByteReader.h"
#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/Media.h"
#include "support/ScriptedSource.h"
#include "support/Test.h"
#include "support/app/TestApp.h"

namespace tovrel::app {
namespace {

constexpr auto kNoScene = "No scene change found in that direction";

/// One file, whose reads from the second mebibyte on can be made to fail or stall.
class FlakySource final : public support::ScriptedSource {
public:
    enum class Health { Sound, Dead, Stalled };

    // The base class gets a callback bound to this object before entry and bytes_ exist, so no
    // read may come until the constructor has finished. The object must also stay where it is, as
    // the callback holds its address.
    explicit FlakySource(const std::string& path)
        : support::ScriptedSource(std::bind_front(&FlakySource::Read, this)),
          entry(remote::FromInfo("/", Must(Stat(path)))),
          bytes_(Must(ReadFile(path))) {}

    Result<std::vector<remote::Entry>> List(const Context&, const std::string&) override { return std::vector{entry}; }

    const remote::Entry entry;
    std::atomic<Health> health = Health::Sound;
    // Both counters let a test wait until the application has really met the trouble: refused
    // counts the reads that failed, and stalling those that hang at this moment.
    std::atomic<int> refused = 0;
    std::atomic<int> stalling = 0;

private:
    Result<std::string> Read(const Context& context, std::int64_t offset, std::size_t length) {
        // The file's end stays readable, because playback starts by fetching it.
        const bool inMiddle = offset >= kMiB && offset < entry.size - kMiB;
        if (!inMiddle || health == Health::Sound) {
            return bytes_.substr(offset, length);
        }
        if (health == Health::Stalled) {
            ++stalling;
            // Holds the read until its context ends. It then counts as refused, like one from a
            // dead source.
            context.Wait();
            --stalling;
        }
        ++refused;
        return Fail("unplugged");
    }

    const std::string bytes_;
};

class SeekAidsTest : public testing::Test {
protected:
    ~SeekAidsTest() override {
        // The application must be gone before PATH changes, because setting the environment while
        // other threads read it is undefined. PATH is restored for the tests that follow in this
        // process.
        client.reset();
        ::setenv("PATH", searchPath.c_str(), 1);
    }

    void Play(const std::string& path) {
        source = std::make_shared<FlakySource>(path);
        Restart();
    }

    void Restart() {
        // Ends the application that was running before the new one starts, so two never share the
        // home folder. The source and the cache outlive it.
        client.emplace(home.path());
        // The browser must neither run FFmpeg nor read the file.
        client->Send("previews", {{"enabled", false}});
        client->Send("preload", {{"enabled", false}});
        client->Send("ready");
        client->Await("preferences");
        client->app().OpenSource(source, "/");
        PlayAgain();
    }

    void RestartWithoutFFmpeg() {
        // The media folder holds no programs, so the new application finds no FFmpeg. PATH holds
        // for the whole process: the test itself cannot run FFmpeg from here on either.
        client.reset();
        ::setenv("PATH", media.path().c_str(), 1);
        Restart();
    }

    void PlayAgain() {
        client->Send("play", {{"path", source->entry.path}});
        session = client->Await("play")["session"].Text();
    }

    /// With nothing buffered, previews hold back.
    void Report(double position, double duration, double buffered, std::string_view action = "metrics") {
        client->Send(action, {{"session", session},
                              {"loaded", true},
                              {"playing", true},
                              {"position", position},
                              {"duration", duration},
                              {"buffered", buffered}});
    }

    void AskScene(int direction, double position) {
        // Each request has a new query number, by which its answer is told from those to earlier
        // ones.
        client->Send("scene",
                     {{"session", session}, {"query", ++query}, {"direction", direction}, {"position", position}});
    }

    double Scene(int direction, double position) {
        AskScene(direction, position);
        return client->Await("scene-seek", {{"query", query}})["time"].Number();
    }

    std::vector<int> Peaks(double position, int start) {
        client->Send("waveform", {{"session", session}, {"position", position}});
        // The start is the second at which the window must begin, and a peak stands for 1/50 s.
        // Index i is therefore at start + i / 50: in the window from 30 s, 50.5 s is peak 1025.
        const auto event = client->Await("waveform", {{"start", start}, {"rate", 50}, {"session", session}});
        const std::string bytes = DecodeBase64(event["peaks"].Text()).value();
        std::vector<int> peaks;
        for (ByteReader reader(bytes); reader.remaining() > 0;) {
            peaks.push_back(reader.LittleEndian<std::uint16_t>());
        }
        return peaks;
    }

    /// The paths in a cache folder that have that text in their names.
    std::vector<std::string> Cached(const std::string& folder, std::string_view part) const {
        std::vector<std::string> paths;
        for (const std::string& name : home.Names("Tovrel/" + folder)) {
            if (Contains(name, part)) {
                // Relative to the home folder, as home.Read and home.Write take it.
                paths.push_back(path::Join("Tovrel", folder, name));
            }
        }
        return paths;
    }

    /// 144 s whose brightness is 40 plus the time.
    std::string MakeRamp() const {
        // The full colour range keeps a grey pixel equal to the brightness given here, so 132 s
        // reads as 172 with no conversion.
        FFmpeg({"-f", "lavfi", "-i", "color=s=32x18:r=2:d=144,geq=lum=40+T:cb=128:cr=128", "-g", "10", "-crf", "5",
                "-pix_fmt", "yuv420p", "-color_range", "pc", media / "ramp.mp4"});
        return media / "ramp.mp4";
    }

    /// 30 s, uncompressed, with cuts at 3.3 s, 12 s and 24.5 s.
    std::string MakeCuts() const {
        // The title imitates the lines in which FFmpeg reports frame times, with 7.0 and 8.0. A
        // scan that took them for its own output would find cuts where there are none. The times
        // in the filter lie 0.01 s before the frames meant, so that rounding cannot move a cut.
        FFmpeg({"-f", "lavfi", "-i",
                "color=black:s=160x90:r=10:d=30,"
                "drawbox=c=white:t=fill:enable='between(t,3.29,11.99)+gte(t,24.49)'",
                "-metadata", "title=x pts_time:7.0\n[Parsed_showinfo_3 @ 0x1] pts_time:8.0", "-c:v", "rawvideo",
                "-pix_fmt", "yuv420p", media / "cuts.mkv"});
        return media / "cuts.mkv";
    }

    /// 70 s, with a burst at half scale from 10 s to 11 s and one at a quarter from 50 s to 51 s.
    std::string MakeBursts() const {
        FFmpeg({"-f", "lavfi", "-i",
                "aevalsrc='sin(2*PI*440*t)*(0.5*between(t,10,11)+0.25*between(t,50,51))':s=22050:d=70",
                media / "bursts.wav"});
        return media / "bursts.wav";
    }

    /// 70 s of MPEG-TS with a key frame every 11 s. Its brightness is 40 plus twice the time, and 100 more from 14.3 s
    /// to 20 s; its sound is silent but from 40 s to 41 s.
    std::string MakeLongGop() const {
        // At 25 frames a second, -g 275 gives the 11 s between key frames. The moving sine pattern
        // nearly cancels out over the width, so a picture's mean still tells its time.
        FFmpeg({"-f", "lavfi", "-i",
                "color=s=64x36:r=25:d=70,geq=lum=40+2*T+100*between(T\\,14.3\\,19.99)+8*sin(X/3+T*20):cb=128:cr=128",
                "-f", "lavfi", "-i", "aevalsrc='sin(2*PI*440*t)*0.5*between(t,40,41)':s=22050:d=70", "-c:v", "libx264",
                "-g", "275", "-pix_fmt", "yuv420p", "-c:a", "aac", media / "long gop.ts"});
        return media / "long gop.ts";
    }

    const std::string searchPath = Environment("PATH");
    const TempFolder home;
    const TempFolder media;
    std::shared_ptr<FlakySource> source;
    std::optional<TestApp> client;
    std::string session;
    int query = 0;
};

TEST_F(SeekAidsTest, EachCardShowsItsOwnTimeAndTheNextRunReusesIt) {
    Play(MakeRamp());
    Report(0, 0, 30);
    Report(70, 144, 30);
    // Twelve cards divide the length evenly: 144 / 12 is 12 s, and the last is at 11 * 12 = 132.
    EXPECT_EQ(client->Await("seek-points")["times"].Elements().at(11), 132);
    // A minute on from 70 s is 130 s, and a minute back is 10 s. Each window starts 2 s before its
    // target and lasts 12 s.
    client->Await("seek-window", {{"direction", 1}, {"start", 128}, {"end", 140}});
    client->Await("seek-window", {{"direction", -1}, {"start", 8}, {"end", 20}});
    for (int index = 0; index < 12; ++index) {
        const auto point = client->Await("seek-point", {{"index", index}, {"time", index * 12}, {"ready", true}});
        const std::string pixels = FFmpeg({"-i", point["image"].Text(), "-pix_fmt", "gray", "-f", "rawvideo", "-"});
        ASSERT_EQ(pixels.size(), 192 * 108);
        EXPECT_NEAR(static_cast<unsigned char>(pixels[0]), 40 + index * 12, 4) << index;
    }

    client.reset();
    // This is the entry of card 11, at 132000 ms. It is damaged while no application runs, and the
    // next one must make the card anew instead of failing on it.
    home.Write(Cached("seeks", "-132000-6000-true.json").at(0), "{damaged");
    Restart();
    Report(70, 144, 30);
    client->Await("seek-point", {{"index", 11}, {"ready", true}});

    RestartWithoutFFmpeg();
    // Nothing is buffered and FFmpeg is missing, so the cards can become ready only from the
    // cache, the repaired one included.
    Report(70, 144, 0);
    for (int index = 0; index < 12; ++index) {
        client->Await("seek-point", {{"index", index}, {"ready", true}});
    }
    client->Await("seek-window", {{"direction", 1}, {"start", 128}});
    EXPECT_TRUE(Cached("seeks", ".seek-").empty());
}

TEST_F(SeekAidsTest, ReadsATransportStreamFromTheKeyFrameBeforeEachTime) {
    Play(MakeLongGop());
    Report(0, 0, 30);
    Report(35, 70, 30);
    for (int index = 0; index < 12; ++index) {
        const double time = index * 70.0 / 12;
        const auto point = client->Await("seek-point", {{"index", index}, {"ready", true}});
        const std::string mean = FFmpeg(
            {"-i", point["image"].Text(), "-vf", "scale=1:1:flags=area", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
        // Card 3 is at 17.5 s, within the bright span: 40 + 35 + 100 = 175, or about 185 in full
        // range. Were the key frame at 11 s shown in its place, the brightness would be 62.
        const double brightness = 40 + 2 * time + (time >= 14.3 && time < 20 ? 100 : 0);
        EXPECT_NEAR(static_cast<unsigned char>(mean.at(0)), (brightness - 16) * 255 / 219, 8) << time;
    }
    const std::vector<int> peaks = Peaks(45, 30);
    // The window starts at 30 s, so peak 300 is at 36 s, in silence, and peak 510 at 40.2 s,
    // within the tone at half of 32768.
    EXPECT_NEAR(peaks.at(300), 0, 300);
    EXPECT_NEAR(peaks.at(510), 16384, 300);
    EXPECT_NEAR(Scene(+1, 12), 14.3, 0.15);
}

TEST_F(SeekAidsTest, CardsOfAFileThatStartsLateSpanItsOwnLength) {
    // The player, like the file's header, counts its length from 0 to the last timestamp.
    FFmpeg({"-i", MakeVideo(media / "plain.mkv", {.seconds = 20}), "-c", "copy", "-output_ts_offset", "36000",
            media / "late.mkv"});
    Play(media / "late.mkv");
    Report(0, 0, 30);
    Report(1, 36020, 30);
    // The file runs from 36000 s to 36020 s. Its 20 s are divided among the cards, which puts the
    // last at about 18.3 s; the reported 36020 would put them some 3000 s apart.
    EXPECT_NEAR(client->Await("seek-points")["times"].Elements().at(11).Number(), 20.0 * 11 / 12, 0.1);
    for (int index = 0; index < 12; ++index) {
        client->Await("seek-point", {{"index", index}, {"ready", true}});
    }
}

TEST_F(SeekAidsTest, CardsAndScenesOfJoinedRecordingsCountAlongTheirRuns) {
    Play(MakeJoinedTransportStream(media / "joined.ts"));
    Report(0, 0, 30);
    // The player counts the file's own time, across the jump.
    Report(1, 1019.8, 30);
    const json::Value points = client->Await("seek-points");
    EXPECT_NEAR(points["duration"].Number(), 20, 0.3);
    ASSERT_EQ(points["runs"].Elements().size(), 2);
    // The second recording begins near 1010 on the file's own clock, but at 10 s along the runs.
    EXPECT_NEAR(points["runs"].Elements()[1].Elements()[0].Number(), 1010, 0.3);
    for (int index = 0; index < 12; ++index) {
        const auto point = client->Await("seek-point", {{"index", index}, {"ready", true}});
        const double time = point["time"].Number();
        EXPECT_NEAR(time, index * points["duration"].Number() / 12, 0.01);
        const std::string colour =
            FFmpeg({"-i", point["image"].Text(), "-vf", "scale=1:1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
        ASSERT_EQ(colour.size(), 3);
        // The picture is red in the first 10 s, green up to 15 s and blue after that, counted
        // along the runs.
        const int brightest = time < 10 ? 0 : time < 15 ? 1 : 2;
        EXPECT_GT(static_cast<unsigned char>(colour[brightest]), 100) << time;
    }
    EXPECT_NEAR(Scene(+1, 11), 15, 0.3);
}

TEST_F(SeekAidsTest, CardsOfHdrVideoAreInTheDisplaysRange) {
    Play(MakeHdr10(media / "hdr10.mkv"));
    Report(0, 0, 30);
    Report(1, 4, 30);
    const auto [black, white] =
        HalvesBrightness(client->Await("seek-point", {{"index", 0}, {"ready", true}})["image"].Text());
    EXPECT_LT(black, 30);
    EXPECT_GT(white, 180);
}

TEST_F(SeekAidsTest, FindsCutsBothWaysWhilePreviewsWaitForTheBuffer) {
    Play(MakeCuts());
    // Just below the 8 s of buffer at which previews begin. Scene searches must answer all the
    // same.
    Report(0, 30, 7.9);
    // The first round scans the video. The second runs in a new application without FFmpeg and
    // must give the same answers from the stored index.
    for (const bool scanned : {false, true}) {
        EXPECT_NEAR(Scene(+1, 0), 3.3, 0.15);
        EXPECT_NEAR(Scene(+1, 3.3), 12, 0.15);
        EXPECT_NEAR(Scene(-1, 30), 24.5, 0.15);
        EXPECT_NEAR(Scene(-1, 25), 12, 0.15);
        // Going back passes over a cut just behind the position: from 4 s the one at 3.3 s is
        // skipped, which leaves the start of the video. In the same way 25 s leads to 12 s and not
        // to 24.5 s.
        EXPECT_EQ(Scene(-1, 4), 0);
        AskScene(+1, 25);
        client->Await("scene-status", {{"query", query}, {"text", kNoScene}});
        if (!scanned) {
            EXPECT_TRUE(client->All("seek-point").empty());
            Report(0, 30, 8);
            client->Await("seek-point", {{"index", 0}, {"ready", true}});
            RestartWithoutFFmpeg();
            Report(0, 30, 0);
        }
    }
}

TEST_F(SeekAidsTest, ASourceThatDiesMidScanPoisonsNoIndex) {
    Play(MakeCuts());
    source->health = FlakySource::Health::Dead;
    Report(0, 30, 0);
    AskScene(+1, 3.3);
    client->Await("scene-status", {{"text", "Finding next scene…"}});
    client->Await("scene-status",
                  {{"text", "Could not finish scene detection; try again when more video is buffered"}});
    // A scan cut short must store nothing, or its gap would later pass for a stretch without cuts.
    EXPECT_TRUE(Cached("seeks", "scenes").empty());

    source->health = FlakySource::Health::Sound;
    EXPECT_NEAR(Scene(+1, 3.3), 12, 0.15);
    // The ranges claim that the whole video was scanned, but the cuts are unreadable. Believing
    // the ranges alone would give "no scene" instead of 12 s.
    home.Write(Cached("seeks", "scenes").at(0), R"({"Ranges":[{"Start":0,"End":30}],"Cuts":"damaged"})");
    EXPECT_NEAR(Scene(+1, 3.3), 12, 0.15);
}

TEST_F(SeekAidsTest, ASeekOrAnotherPlaybackAbandonsTheSearch) {
    Play(MakeCuts());
    source->health = FlakySource::Health::Stalled;
    Report(0, 30, 0);
    const std::function<void()> interruptions[] = {[&] { Report(1, 30, 0, "seek-position"); }, [&] { PlayAgain(); }};
    for (const auto& interrupt : interruptions) {
        AskScene(+1, 3.3);
        // Wait until the search hangs in a read, so that the interruption meets it at work. The
        // count can fall to 0 again only when the context of that read ends.
        EXPECT_TRUE(Eventually([&] { return source->stalling > 0; }));
        interrupt();
        EXPECT_TRUE(Eventually([&] { return source->stalling == 0; }));
    }
    client->app().Close();
    // One status for each search as it begins. An abandoned search must report neither a failure
    // nor a find, and after Close no late event can change the counts.
    EXPECT_EQ(client->All("scene-status").size(), 2);
    EXPECT_TRUE(client->All("scene-seek").empty());
}

TEST_F(SeekAidsTest, TheWaveformShowsBurstsAtTheirTimesAndHeights) {
    Play(MakeBursts());
    Report(0, 70, 30);
    const std::vector<int> first = Peaks(44.9, 0);
    ASSERT_EQ(first.size(), 3000);
    // The edges of the first burst: peaks 498 and 552 are at 9.96 s and 11.04 s, just outside,
    // while 501 and 548 are just inside. Peak 2525 is at 50.5 s, in the burst at a quarter of
    // 32768.
    for (const auto& [index, height] : {std::pair{498, 0}, {501, 16384}, {548, 16384}, {552, 0}, {2525, 8192}}) {
        EXPECT_NEAR(first[index], height, 300) << index;
    }
    // From 45 s on the window starts at 30 s instead of 0, and it ends with the sound at 70 s: 40
    // s of 50 peaks.
    const std::vector<int> last = Peaks(45, 30);
    ASSERT_EQ(last.size(), 2000);
    EXPECT_NEAR(last[1025], 8192, 300);
    // Three bytes cannot be a whole row of two-byte peaks, so the damaged entry must be replaced
    // and not sent.
    home.Write(Cached("playlist", "-wave-0.bin").at(0), "odd");
    EXPECT_EQ(Peaks(0, 0), first);
    EXPECT_TRUE(client->All("seek-points").empty());

    RestartWithoutFFmpeg();
    EXPECT_EQ(Peaks(0, 0), first);
    EXPECT_EQ(Peaks(74.9, 30), last);
}

TEST_F(SeekAidsTest, TheWaveformOfChainedSongsCoversTheChain) {
    Play(MakeChainedOgg(media / "chained.ogg"));
    const std::vector<int> peaks = Peaks(0, 0);
    // About 12 s at 50 peaks a second, the whole chain and not just its first song. Peaks 100 and
    // 500 are at 2 s and 10 s, with silence between them at 6 s.
    ASSERT_NEAR(peaks.size(), 600, 3);
    for (const auto& [index, height] : {std::pair{100, 4096}, {300, 0}, {500, 4096}}) {
        EXPECT_NEAR(peaks[index], height, 300) << index;
    }
}

TEST_F(SeekAidsTest, ATruncatedWaveformIsNeitherSentNorCached) {
    Play(MakeBursts());
    source->health = FlakySource::Health::Dead;
    const auto ask = [&] { client->Send("waveform", {{"session", session}, {"position", 0}}); };
    ask();
    constexpr int kReadAttempts = 3;
    // Wait for several refused reads before the source recovers, so that a retry cannot quietly
    // turn the first request into a success.
    ASSERT_TRUE(Eventually([&] { return source->refused >= kReadAttempts; }));

    source->health = FlakySource::Health::Sound;
    ASSERT_TRUE(Eventually([&] {
        // Asks again at each poll, so the check does not hang on the answer to a single request.
        ask();
        return !client->All("waveform").empty();
    }));
    EXPECT_EQ(Peaks(0, 0).size(), 3000);
    // 60 s of 50 peaks, two bytes each. A waveform stored from the broken read would be shorter.
    EXPECT_EQ(home.Read(Cached("playlist", "-wave-0.bin").at(0)).size(), 6000);
}

TEST(RollingWindows, FollowTheMinuteJumpsInsideTheFile) {
    // The arguments are position and length, the result start and length. From 30 s the target is
    // 90 s, less 2 s. A minute back would lie before the file. From 538 s the window is cut to the
    // 4 s left, and from 539.75 s the target is only 0.25 s from the end, which is too little for
    // a window.
    EXPECT_EQ(minuteWindow({30, 600}, +1), (Span{88, 12}));
    EXPECT_EQ(minuteWindow({30, 600}, -1), std::nullopt);
    EXPECT_EQ(minuteWindow({538, 600}, +1), (Span{596, 4}));
    EXPECT_EQ(minuteWindow({539.75, 600}, +1), std::nullopt);
    // The window ends at 100 s. The target 96 s leaves enough of it to play and 96.5 s does not,
    // but at the end of the file less is enough: 598 s is covered with 2 s left.
    EXPECT_TRUE(coversMinute({88, 12}, {36, 600}, +1));
    EXPECT_FALSE(coversMinute({88, 12}, {36.5, 600}, +1));
    EXPECT_TRUE(coversMinute({596, 4}, {538, 600}, +1));
}

TEST(SceneIndex, MergesRangesAndCloseCuts) {
    SceneIndex index;
    // Cuts 0.15 s apart become one, at the earlier time, while those 0.25 s apart both stay. The
    // ranges are added out of order and the middle one last: it closes the gap from 20 to 30 s,
    // and the 0.0005 s by which it misses its neighbour do not count as a gap.
    index.add({31, 31.15}, {30, 40});
    index.add({5, 5.25}, {0, 20});
    EXPECT_FALSE(index.covers(10, 35));
    index.add({}, {20.0005, 30});
    EXPECT_TRUE(index.covers(10, 35));
    EXPECT_EQ(json::Value(index), Must(json::Parse(R"({"Ranges":[{"Start":0,"End":40}],"Cuts":[5,5.25,31]})")));
}

}  // namespace
}  // namespace tovrel::app
