/*
 * Checks which stream a startup probe finds in a file, or which error it gives. Register puts a
 * file into a block store behind a source that answers from memory, and Probe runs probeStartup on
 * it and turns either result into text, so that one table can compare successes and failures
 * alike.
 */
#include "app/playback/TorrentStartup.h"

#include "base/FileSystem.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/ScriptedSource.h"
#include "support/Test.h"

namespace tovrel::app {
namespace {

class TorrentStartupTest : public testing::Test {
protected:
    // The store is started before a test body can register a file with it.
    TorrentStartupTest() { Must(store->Start()); }

    stream::File Register(const std::string& path) {
        const std::string bytes = Must(ReadFile(path));
        // The script keeps its own copy of the bytes because the source is read after Register has
        // returned. A read that runs past the end is cut short by substr.
        const auto script = [bytes](const Context&, std::int64_t offset, std::size_t length) {
            return Result<std::string>(bytes.substr(offset, length));
        };
        return store->Register(std::make_shared<ScriptedSource>(script), {.path = path, .size = std::ssize(bytes)});
    }

    /// The stream whose packet was read, or what went wrong.
    std::string Probe(const stream::File& file, const StartupProbe& probe) {
        // The scope takes its limit from the probe, so both work to the same deadline.
        const CancelScope limit({}, probe.limit);
        const Result<StartupStream> read = probeStartup(services, limit.context(), file, probe);
        return read ? std::string(StreamWord(*read)) : read.error().text();
    }

    TempFolder folder;
    const std::unique_ptr<stream::Store> store = Must(stream::Store::New(folder / "blocks", kGiB));
    std::mutex mutex;
    const Events events{[](const json::Value&) {}};
    ffmpeg::Runner runner;
    PlaybackLoad load;
    // Declared last because it is built from the members above; the store likewise needs its
    // folder first.
    const Services services{mutex, events, *store, runner, load, folder.path(), folder.path()};
};

TEST_F(TorrentStartupTest, WaitsForTheFirstPacketOfTheStreamThatPlays) {
    const stream::File film = Register(MakeVideo(folder / "clip.mp4", {.seconds = 1}));
    const stream::File song = Register(MakeAudio(folder / "tone.m4a", 1));
    // Zeros give the file a size but no headers, so reading fails, whereas a file of no bytes is
    // refused with its own message.
    const stream::File empty = Register(folder.Write("empty.mp4", std::string(64 * kKiB, '\0')));
    const stream::File nothing = Register(folder.Write("nothing.mp4", ""));
    const struct {
        const stream::File& file;
        StartupStream stream;
        std::string_view outcome;
    } cases[] = {
        {film, StartupStream::Video, "video"},
        {song, StartupStream::Audio, "audio"},
        {film, StartupStream::Audio, "audio"},
        // Named as a video and holding sound alone: a song.
        {song, StartupStream::Video, "audio"},
        {empty, StartupStream::Video, "could not read the video headers: exit status 1"},
        {empty, StartupStream::Audio, "could not read the audio headers: exit status 1"},
        {nothing, StartupStream::Video, "the file is empty"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(Probe(each.file, {.stream = each.stream}), each.outcome) << StreamWord(each.stream);
    }
}

TEST_F(TorrentStartupTest, ReportsItsOwnDeadlineWhenNothingArrives) {
    const auto silent = std::make_shared<ScriptedSource>(
        [](const Context& context, std::int64_t, std::size_t) { return ScriptedSource::Stall(context); });
    // The declared size keeps this from being refused as an empty file before any read stalls.
    const stream::File file = store->Register(silent, {.size = 10 * kMiB});
    EXPECT_EQ(Probe(file, {.stream = StartupStream::Audio, .limit = 2s}), "no peer sent verified audio data in time");
}

}  // namespace
}  // namespace tovrel::app
