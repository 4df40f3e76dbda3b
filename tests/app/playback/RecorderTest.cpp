/*
 * Records clips through the application's messages and checks the files that come out. Most test
 * videos carry their time in their pictures, so a saved clip itself tells where it was cut. The
 * fixture plays a video and keeps the session from the answer, because starting and stopping a
 * recording must name it; "recording" events then lead from "started" to an ending such as
 * "saved", "failed" or "canceled". Some tests stall a far source, so that an export stands still
 * while they interfere. Two tests do without the fixture, since they give TestApp options of their
 * own.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <optional>
#include <span>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/app/FarFolder.h"
#include "support/app/TestApp.h"
#include "support/peers/Nginx.h"
#include "support/peers/Seeder.h"

namespace tovrel::app {
namespace {

// Turns a position in seconds into a frame number, so it must match the r=10 in
// MakeNumberedFrames.
constexpr double kFrameRate = 10;
constexpr auto kPlayFirst = "Play a video before recording.";

/// Uncompressed, so that it spans several blocks: the brightness of frame n is 20 + 2n. A mono tone on stream 1, a
/// stereo one on stream 2.
std::string MakeNumberedFrames(const std::string& path, double seconds = 8, const std::string& size = "160x90") {
    // The brightness must stay within video range, 16 to 235, for the frames to be told apart. The
    // default 8 s end with frame 79 at 20 + 158 = 178; frame 108 would already need 236.
    const std::string duration = fmt::format("{}", seconds);
    FFmpeg({"-f",       "lavfi",   "-i",   "color=s=" + size + ":r=10:d=" + duration + ",geq=lum=20+2*N:cb=128:cr=128",
            "-f",       "lavfi",   "-i",   "sine=f=440:d=" + duration,
            "-f",       "lavfi",   "-i",   "aevalsrc=0.1*sin(2*PI*880*t)|0.1*sin(2*PI*880*t):d=" + duration,
            "-map",     "0:v",     "-map", "1:a",
            "-map",     "2:a",     "-c:v", "rawvideo",
            "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
            path});
    return path;
}

// Returns bare values, as csv=p=0 leaves out the section names. Several matching streams give a
// line each and none gives an empty text, so a comparison with "1" also shows that there is a
// single audio stream.
std::string Probe(const std::string& path, const std::string& streams, const std::string& entries) {
    return std::string(TrimSpace(Output(
        {{"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries", entries, "-of", "csv=p=0", path}})));
}

// A duration that cannot be parsed becomes -1, which is outside the tolerance of every comparison
// here and so fails the check.
double Seconds(const std::string& path) {
    return ParseNumber<double>(Probe(path, "v:0", "format=duration")).value_or(-1);
}

/// The frame number that the clip's first picture shows.
double FirstFrame(const std::string& path) {
    const std::string pixels = FFmpeg({"-i", path, "-frames:v", "1", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    double sum = 0;
    for (const char pixel : pixels) {
        // A plain char may be signed, and would then count pixels above 127 as negative.
        sum += static_cast<unsigned char>(pixel);
    }
    // Grey is full range, the video's brightness is not.
    const double brightness = sum / static_cast<double>(pixels.size()) * 219 / 255 + 16;
    // Undoes 20 + 2n. Frame 15 has brightness 50, which becomes a grey of about 39.6; the line
    // above leads back to 50, and this one to 15. A frame is two steps of brightness, so a
    // tolerance of 1 leaves room for lossy encoding.
    return (brightness - 20) / 2;
}

/// A clip to record from the numbered frames, and the audio channels that it must have.
struct Clip {
    std::string_view format;
    double start, stop;
    // Without a value the request names no track. 1 and 2 pick the mono and the stereo stream, and
    // -1 asks for a clip without sound.
    std::optional<int> audio;
    // As ffprobe prints it; empty where the clip must have no audio stream.
    std::string channels;
};

class RecorderTest : public testing::Test {
protected:
    /// Records each clip in turn, and checks what is saved in the folder.
    void ExpectClips(std::span<const Clip> clips, const std::string& folder) {
        for (const Clip& clip : clips) {
            // Counts up before use, so that the first clip is query 1: the application refuses
            // query 0.
            Start(++query, clip.start, clip.format, clip.audio);
            app.Await("recording",
                      {{"query", query}, {"state", "started"}, {"text", "Recording " + ToUpper(clip.format)}});
            Stop(query, clip.stop);
            const std::string saved = Saved(query);
            EXPECT_EQ(path::Dir(saved), folder);
            EXPECT_TRUE(saved.ends_with("." + std::string(clip.format))) << saved;
            EXPECT_NEAR(FirstFrame(saved), clip.start * kFrameRate, 1) << saved;
            // Start reports a duration of 8 s by default, and a later stop is cut to it: recording
            // from 6 to 30 must give 2 s.
            EXPECT_NEAR(Seconds(saved), std::min(clip.stop, 8.0) - clip.start, 0.15) << saved;
            EXPECT_EQ(Probe(saved, "a", "stream=channels"), clip.channels) << saved;
        }
    }

    /// Plays the film through a far source, and stops a clip of it while the source stalls.
    std::shared_ptr<FarFolder> SaveWhileTheSourceStalls(const std::string& film, double start, double stop) {
        auto far = std::make_shared<FarFolder>();
        app.Send("previews", {{"enabled", false}});
        app.app().OpenSource(far, media.path());
        app.Await("listing");
        Play(film);
        Start(1, start);
        // The source must stall between the start and the stop. The export then waits for data and
        // is still saving when this returns; the caller lets it go on by clearing stalled on the
        // returned folder.
        far->stalled = true;
        Stop(1, stop);
        app.Await("recording", {{"query", 1}, {"state", "saving"}});
        return far;
    }

    // Keeps the session for Start and Stop. A test that begins playback in another way must set
    // session itself before it records.
    void Play(const std::string& path) {
        app.Send("play", {{"path", path}});
        session = app.Await("play", {{"path", path}})["session"].Text();
    }

    /// Plays a file of the media folder, opened as the browser opens it, with no previews.
    void PlayFromMedia(const std::string& path) {
        app.Send("previews", {{"enabled", false}});
        app.Send("local", {{"path", media.path()}});
        app.Await("listing");
        Play(path);
    }

    // Does not wait for an answer, so that a test can provoke a refusal as well as a recording.
    // The duration is what the player would report, and need not be the film's real length.
    void Start(std::uint64_t query, double position, std::string_view format = "mp4",
               std::optional<int> audio = std::nullopt, double duration = 8) {
        json::Object fields{
            {"query", query}, {"session", session}, {"position", position}, {"duration", duration}, {"format", format}};
        if (audio) {
            fields.Set("audio_track", *audio);
        }
        app.Send("record-start", std::move(fields));
    }

    void Stop(std::uint64_t query, double position) {
        app.Send("record-stop", {{"query", query}, {"session", session}, {"position", position}});
    }

    // Call it after Stop. It insists on "saving" before "saved", and the path it returns is that
    // of the finished clip.
    std::string Saved(std::uint64_t query) {
        app.Await("recording", {{"query", query}, {"state", "saving"}});
        return app.Await("recording", {{"query", query}, {"state", "saved"}})["path"].Text();
    }

    /// The files in a folder that a recording may have left.
    static std::vector<std::string> Leftovers(const TempFolder& folder, const std::string& name = ".") {
        std::vector<std::string> found;
        for (const std::string& file : folder.Names(name)) {
            // The first prefix is that of the temporary file, the second that of the finished
            // clip. Both count, so a total equal to the number of saved clips means that no
            // temporary file stayed behind.
            if (file.starts_with(".tovrel-recording-") || file.starts_with("Tovrel ")) {
                found.push_back(file);
            }
        }
        return found;
    }

    // Members are destroyed in reverse order, so the application ends before the folders that it
    // uses are removed.
    const TempFolder home;
    const TempFolder media;
    TestApp app{home.path()};
    std::string session;
    std::uint64_t query = 0;
};

TEST_F(RecorderTest, SavesMp4AndGifClipsOfTheirOwnSpanAndTrack) {
    const std::string film = MakeNumberedFrames(media / "film.mkv");
    PlayFromMedia(film);

    // The second clip starts between whole seconds, at frame 15, and must carry the stereo track.
    // The third is 0.1 s long, a single frame at this rate.
    const Clip cases[] = {
        {"mp4", 2, 4, std::nullopt, "1"},
        {"mp4", 1.5, 2.5, 2, "2"},
        {"mp4", 3, 3.1, -1, ""},
        {"gif", 5, 6.5, std::nullopt, ""},
        // Beyond the reported duration, the stop is the duration.
        {"mp4", 6, 30, 1, "1"},
    };
    ExpectClips(cases, media.path());
    EXPECT_EQ(Leftovers(media).size(), std::size(cases));
    EXPECT_TRUE(app.All("error").empty());
}

// Clips of a network source go to Movies/Tovrel.
TEST_F(RecorderTest, SavesClipsOfAVideoServedOverHttp) {
    Must(MakeFolders(media / "site"));
    MakeNumberedFrames(media / "site/film.mkv");
    const Nginx nginx(media / "site");
    app.Send("previews", {{"enabled", false}});
    app.Send("local", {{"path", nginx.Url("/film.mkv")}});
    // Opening the URL leads straight to playback, with no "play" to send, so the session is taken
    // from the event marked online.
    session = app.Await("play", {{"online", true}})["session"].Text();
    const Clip cases[] = {{"mp4", 2, 4, 2, "2"}, {"gif", 5, 6.5, std::nullopt, ""}};
    ExpectClips(cases, home / "Movies/Tovrel");
    EXPECT_EQ(Leftovers(home, "Movies/Tovrel").size(), std::size(cases));
}

TEST_F(RecorderTest, StartsTransportStreamClipsAtTheirOwnFrame) {
    const std::string film = media / "film.ts";
    // At 10 frames a second, -g 30 allows 3 s between key frames, so the start at 1.5 s falls
    // between two of them. A clip begun at the key frame before it would show frame 0 instead of
    // 15.
    FFmpeg({"-i", MakeNumberedFrames(media / "source.mkv", 6), "-map", "0:v", "-c:v", "libx264", "-g", "30", "-crf",
            "10", film});
    PlayFromMedia(film);

    Start(1, 1.5);
    Stop(1, 2.5);
    const std::string saved = Saved(1);
    EXPECT_NEAR(FirstFrame(saved), 15, 1);
    EXPECT_NEAR(Seconds(saved), 1, 0.15);
}

TEST_F(RecorderTest, CountsTheClipOfJoinedRecordingsAlongTheirRuns) {
    const std::string film = MakeJoinedTransportStream(media / "joined.ts");
    PlayFromMedia(film);
    // Once the player reports, the playback knows where its time jumps.
    app.Send("metrics", {{"session", session},
                         {"loaded", true},
                         {"playing", false},
                         {"position", 0},
                         {"duration", 1019.8},
                         {"buffered", 30}});
    app.Await("seek-points");

    // Position and duration count along the joined recordings, 20 s together, and not on the
    // file's own clock, which ends at 1019.8. So 12 s lies 2 s inside the second recording, which
    // follows the first one's 10 s.
    Start(1, 12, "mp4", std::nullopt, 20);
    Stop(1, 13);
    const std::string saved = Saved(1);
    const std::string colour =
        FFmpeg({"-i", saved, "-frames:v", "1", "-vf", "scale=1:1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
    // The picture is scaled to one pixel of three bytes, so colour[1] is its green.
    ASSERT_EQ(colour.size(), 3);
    EXPECT_GT(static_cast<unsigned char>(colour[1]), 100) << "green, the second recording's start";
    EXPECT_NEAR(Seconds(saved), 1, 0.15);
}

TEST_F(RecorderTest, MapsHdrVideoToTheDisplaysRangeInAGif) {
    const std::string film = MakeHdr10(media / "hdr10.mkv");
    PlayFromMedia(film);
    Start(1, 1, "gif", std::nullopt, 4);
    Stop(1, 2);
    const auto [black, white] = HalvesBrightness(Saved(1));
    // The limits are loose because a GIF has a palette of at most 256 colours; they ask that dark
    // stays dark and bright stays bright.
    EXPECT_LT(black, 30);
    EXPECT_GT(white, 180);
}

TEST_F(RecorderTest, RefusesWhatCannotBeRecorded) {
    const std::string film = MakeNumberedFrames(media / "film.mkv", 2);
    app.Send("previews", {{"enabled", false}});
    // Nothing has been played, so session is still empty here.
    Start(1, 1);
    app.Await("recording", {{"query", 1}, {"state", "failed"}, {"text", kPlayFirst}, {"path", ""}});

    app.Send("local", {{"path", media.path()}});
    app.Await("listing");
    Play(film);
    const std::string current = session;
    // Each row breaks one condition: a session other than the current one, a position below 0,
    // query 0, and a format in capitals, since the case of the name matters.
    const struct {
        std::uint64_t query;
        std::string session;
        double position;
        std::string_view format;
        std::string_view text;
    } refusals[] = {
        {2, "1-old", 1, "mp4", kPlayFirst},
        {3, current, -1, "mp4", kPlayFirst},
        {0, current, 1, "mp4", kPlayFirst},
        {4, current, 1, "MP4", "Choose MP4 or GIF recording."},
    };
    for (const auto& refusal : refusals) {
        app.Send("record-start", {{"query", refusal.query},
                                  {"session", refusal.session},
                                  {"position", refusal.position},
                                  {"format", refusal.format}});
        app.Await("recording", {{"query", refusal.query}, {"state", "failed"}, {"text", refusal.text}});
    }

    Start(5, 1);
    app.Await("recording", {{"query", 5}, {"state", "started"}});
    // Repeating the start of the query that is already running gives no event; a different query
    // is turned away.
    Start(5, 1);
    Start(6, 1);
    app.Await("recording", {{"query", 6}, {"state", "failed"}, {"text", "A recording is already running."}});
    Stop(5, 1.05);
    app.Await("recording", {{"query", 5}, {"state", "discarded"}, {"text", "Recording was too short to save."}});
    // One refusal before playback, four from the table, "started" for 5, the refusal of 6 and
    // "discarded" for 5 make 8. A ninth would mean that the repeated start was answered.
    EXPECT_EQ(app.All("recording").size(), 8u);

    // Exactly the shortest clip is kept; a stop for another session is ignored.
    Start(7, 1);
    // Had this stop counted, the clip would last 4 s and fail the check for 0.1 s below.
    app.Send("record-stop", {{"query", 7}, {"session", "1-old"}, {"position", 5}});
    Stop(7, 1.1);
    EXPECT_NEAR(Seconds(Saved(7)), 0.1, 0.11);
    Start(8, 1);
    app.Send("record-cancel", {{"query", 8}});
    app.Await("recording", {{"query", 8}, {"state", "canceled"}, {"text", "Recording canceled."}});
}

TEST_F(RecorderTest, RefusesATorrentVideoThatIsStillBeingPrepared) {
    REQUIRE_LAN();
    MakeVideo(media / "Show/clip.mp4", {.seconds = 2});
    Seeder seeder(media / "Show");
    app.Send("local", {{"path", seeder.TorrentFile()}});
    app.Await("listing", {{"path", "/"}});
    // With nobody to send its first bytes, the video stays in preparation.
    seeder.Stop();
    app.Send("play", {{"path", "/clip.mp4"}});
    session = app.Await("preparing", {{"path", "/clip.mp4"}})["session"].Text();
    // The session is the current one, so the refusal comes from the video not being ready.
    Start(1, 0);
    app.Await("recording", {{"query", 1}, {"state", "failed"}, {"text", kPlayFirst}});
}

TEST_F(RecorderTest, SavesAClipOfAFarFileAfterAnotherSourceIsOpened) {
    const auto far = SaveWhileTheSourceStalls(MakeNumberedFrames(media / "film.mkv", 4), 1, 3);
    const TempFolder other;
    app.Send("local", {{"path", other.path()}});
    app.Await("listing", {{"path", other.path()}});
    // The listing above shows that the other source has taken over. The far one must stay open all
    // the same, because the stalled export still has to read from it.
    EXPECT_FALSE(far->closed);
    far->stalled = false;

    const std::string saved = app.Await("recording", {{"query", 1}, {"state", "saved"}})["path"].Text();
    EXPECT_EQ(path::Dir(saved), home / "Movies/Tovrel");
    EXPECT_EQ(Must(Stat(home / "Movies/Tovrel")).permissions, 0700u);
    EXPECT_NEAR(FirstFrame(saved), 10, 1);
    // With the export done nothing needs the far source any more. Its closing may come a little
    // after "saved", hence the wait.
    EXPECT_TRUE(Eventually([&] { return far->closed.load(); }));
}

TEST_F(RecorderTest, LeavesNoFileWhenAnExportFailsOrIsCanceled) {
    // At this size the film takes about 9 MB, so much of it lies between its first and its last
    // mebibyte.
    const std::string film = MakeNumberedFrames(media / "film.mkv", 8, "320x180");
    const auto far = std::make_shared<FarFolder>();
    app.Send("previews", {{"enabled", false}});
    app.app().OpenSource(far, media.path());
    app.Await("listing");
    Play(film);

    // Playback has fetched the first and the last mebibyte; the export reads the rest. Here the source breaks.
    Start(1, 2);
    far->stalled = true;
    Stop(1, 6);
    app.Await("recording", {{"query", 1}, {"state", "saving"}});
    // The source breaks before the stall ends; in the other order the waiting read could still
    // succeed.
    far->closed = true;
    far->stalled = false;
    const std::string broken = app.Await("recording", {{"query", 1}, {"state", "failed"}})["text"].Text();
    EXPECT_THAT(broken, testing::StartsWith("Could not save the recording. The source could not be read or encoded."));
    EXPECT_THAT(broken, testing::Not(testing::HasSubstr("http://")));
    far->closed = false;

    // Nothing but silence past the end of the pictures.
    Start(2, 7.95, "mp4", std::nullopt, 10);
    Stop(2, 8.2);
    app.Await("recording",
              {{"query", 2}, {"state", "failed"}, {"text", "No video frames were available for this recording."}});

    // Cancelled while it saves: one event from the export, and no "saved".
    Start(3, 4);
    far->stalled = true;
    Stop(3, 5);
    app.Await("recording", {{"query", 3}, {"state", "saving"}});
    app.Send("record-cancel", {{"query", 3}});
    app.Await("recording", {{"query", 3}, {"state", "canceled"}});
    far->stalled = false;

    // And the application's close cancels one that saves.
    Start(4, 5);
    far->stalled = true;
    Stop(4, 6);
    app.Await("recording", {{"query", 4}, {"state", "saving"}});
    app.app().Close();
    // Read without waiting: Close must not return before the ending of the export has been told.
    EXPECT_EQ(app.All("recording").back()["state"], "canceled");
    // Four recordings with three events each: "started", "saving" and one ending.
    EXPECT_EQ(app.All("recording").size(), 12u);
    EXPECT_EQ(Leftovers(home, "Movies/Tovrel"), std::vector<std::string>());
}

// Others may write to the folder of the clip: one of them puts a link to a file of the user's in the place of the
// temporary clip while it is encoded.
TEST_F(RecorderTest, WritesNothingThroughALinkPutInPlaceOfTheClip) {
    const std::string victim = media.Write("notes.txt", std::string(2000, 'n'));
    const auto far = SaveWhileTheSourceStalls(MakeNumberedFrames(media / "film.mkv", 8, "320x180"), 2, 6);
    const std::string folder = home / "Movies/Tovrel";
    std::vector<std::string> temporary;
    // The list is kept from the poll that succeeds, so temporary[0] is the file that the export
    // has made. The stalled source holds the export there while the file is swapped for the link.
    ASSERT_TRUE(Eventually([&] { return (temporary = Leftovers(home, "Movies/Tovrel")).size() == 1; }));
    const std::string name = path::Join(folder, temporary[0]);
    ASSERT_TRUE(Remove(name));
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    far->stalled = false;

    ASSERT_TRUE(Eventually([&] { return app.All("recording").back()["state"] != "saving"; }));
    const json::Value ended = app.All("recording").back();
    EXPECT_TRUE(Must(ReadFile(victim)) == std::string(2000, 'n')) << "the clip was written into the linked file";
    // Either ending is accepted, but a saved clip must be a regular file with its full 4 s, and a
    // failure must give its reason.
    if (ended["state"] == "saved") {
        EXPECT_TRUE(Must(Lstat(ended["path"].Text())).IsRegular());
        EXPECT_NEAR(Seconds(ended["path"].Text()), 4, 0.15);
    } else {
        EXPECT_EQ(ended["state"], "failed");
        EXPECT_THAT(ended["text"].Text(), testing::StartsWith("Could not save the recording: "));
    }
    // The link has taken the temporary name but is not the file that the export made, so the
    // cleanup must leave it in place.
    EXPECT_TRUE(Must(Lstat(name)).type == FileType::Link);
}

// A song's cover is a video stream to FFmpeg, but no picture to record: the export fails, and says why.
TEST_F(RecorderTest, SaysWhyASongWithACoverCannotBeRecorded) {
    const std::string cover = media / "cover.png";
    FFmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", cover});
    const std::string song = media / "song.mp4";
    FFmpeg({"-f", "lavfi", "-i", "sine=d=4", "-i", cover, "-map", "0:a", "-map", "1:v", "-c:a", "aac", "-c:v", "png",
            "-disposition:v", "attached_pic", song});
    app.Send("previews", {{"enabled", false}});
    app.Send("local", {{"path", media.path()}});
    app.Await("listing");
    Play(song);
    Start(1, 0.5, "mp4", std::nullopt, 4);
    // The start is accepted even for this song; the lack of a picture shows when the export runs
    // FFmpeg.
    app.Await("recording", {{"query", 1}, {"state", "started"}});
    Stop(1, 2);
    const std::string text = app.Await("recording", {{"query", 1}, {"state", "failed"}})["text"].Text();
    EXPECT_THAT(text, testing::StartsWith("Could not save the recording. The source could not be read or encoded. ("));
    EXPECT_THAT(text, testing::HasSubstr("matches no streams")) << text;
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("http://"))) << text;
    EXPECT_EQ(Leftovers(media), std::vector<std::string>());
}

/// Plays the film, the only one in its folder, and records it from 0.5 s to 1.5 s as query 1.
void RecordAClip(TestApp& app, const std::string& film) {
    app.Send("previews", {{"enabled", false}});
    app.Send("local", {{"path", path::Dir(film)}});
    app.Await("listing");
    app.Send("play", {{"path", film}});
    const std::string session = app.Await("play", {{"path", film}})["session"].Text();
    app.Send("record-start",
             {{"query", 1}, {"session", session}, {"position", 0.5}, {"duration", 2}, {"format", "mp4"}});
    app.Await("recording", {{"query", 1}, {"state", "started"}});
    // Returns without waiting for the export, so that the caller can follow how it ends.
    app.Send("record-stop", {{"query", 1}, {"session", session}, {"position", 1.5}});
}

std::vector<std::string> States(const TestApp& app) {
    std::vector<std::string> states;
    for (const json::Value& event : app.All("recording")) {
        states.push_back(event["state"].Text());
    }
    return states;
}

// Beside a film in a read-only folder the export fails at once; the interface still hears of it as saving first, or
// it would take the clip for one that saves still.
TEST(Recording, TellsSavingBeforeAnExportThatFailsAtOnce) {
    const TempFolder home;
    const TempFolder media;
    const std::string film = MakeNumberedFrames(media / "film.mkv", 2);
    ASSERT_EQ(::chmod(media.path().c_str(), 0555), 0);
    // Declared after media, so it runs before that folder is removed: files cannot be deleted from
    // a folder without write permission.
    const Defer writable([&] { ::chmod(media.path().c_str(), 0755); });
    // "saving" is held back a while, so that an export able to tell first would do so.
    TestApp app(home.path(), {.observer = [](const EventLog& log, const json::Value& event) {
                    if (event["type"] == "recording" && event["state"] == "saving") {
                        // Only "started" is logged by now, so a second event would be one that
                        // overtook "saving". If none comes the wait runs out after 1 s, as it
                        // should; the result is ignored because the order of the states decides
                        // below.
                        std::ignore = Eventually([&] { return log.All("recording").size() > 1; }, 1s);
                    }
                }});
    RecordAClip(app, film);
    const json::Value failed = app.Await("recording", {{"query", 1}, {"state", "failed"}});
    EXPECT_THAT(failed["text"].Text(), testing::StartsWith("Could not create the recording: "));
    EXPECT_EQ(States(app), (std::vector<std::string>{"started", "saving", "failed"}));
}

// Where the clip's packets cannot be counted, that is the failure told, and no clip is kept.
TEST(Recording, TellsAClipWhoseFramesCannotBeCounted) {
    const TempFolder home;
    const TempFolder media;
    const TempFolder tools;
    const std::string film = MakeNumberedFrames(media / "film.mkv", 2);
    const std::string ffmpeg = std::string(TrimSpace(Output({{"sh", "-c", "command -v ffmpeg"}})));
    ASSERT_EQ(::symlink(ffmpeg.c_str(), (tools / "ffmpeg").c_str()), 0);
    // Fails the call that counts packets and hands any other to the ffprobe in PATH. The tools
    // folder is not added to PATH, so the script does not call itself.
    const std::string ffprobe = tools.Write("ffprobe",
                                            "#!/bin/sh\ncase \"$*\" in *-count_packets*) exit 1;; esac\n"
                                            "exec ffprobe \"$@\"\n");
    ASSERT_EQ(::chmod(ffprobe.c_str(), 0755), 0);
    // The application must take the ffprobe that lies beside this ffmpeg, or the script would not
    // be reached.
    TestApp app(home.path(), {.ffmpeg = tools / "ffmpeg"});
    RecordAClip(app, film);
    const json::Value failed = app.Await("recording", {{"query", 1}, {"state", "failed"}});
    EXPECT_THAT(failed["text"].Text(), testing::StartsWith("Could not check the recording's frames: "));
    EXPECT_EQ(media.Names(), std::vector<std::string>{"film.mkv"});
}

}  // namespace
}  // namespace tovrel::app
