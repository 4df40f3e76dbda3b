/*
 * Runs HLSRemux::Prepare against FFmpeg and checks which error and progress lines come back when
 * the packaging cannot work. Each test builds a Remux cache in a temporary folder and describes
 * the film by a hand-written Info, so nothing is probed first. One test hands over a text file
 * posing as a film, once with a tool path that does not exist. The other serves a valid film
 * through the block store from a script that breaks off halfway.
 */
#include <cerrno>
#include <mutex>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "delivery/Hls.h"
#include "remote/Local.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/ScriptedSource.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

TEST(HLSRemux, TellsAToolThatNeverStartedFromOneThatFailed) {
    const struct {
        const char* ffmpeg;
        bool slots;
        const char* error;
        std::vector<std::string> lines;
    } cases[] = {
        {"/nonexistent/ffmpeg", false, "Could not start AirPlay preparation", {}},
        {"ffmpeg",
         true,
         "AirPlay preparation failed. Check the source connection and free disk space; local playback is still "
         "available",
         {"Waiting to prepare this video for AirPlay…"}},
    };
    for (const auto& test : cases) {
        const TempFolder folder;
        const std::string film = folder / "film.mkv";
        Must(WriteFileAtomically(film, "no film at all"));
        ffmpeg::Runner runner(test.ffmpeg);
        Remux cache(runner, folder / "airplay", 0, test.slots);
        // The lock lets the progress callback come from another thread; the test reads the lines
        // without it, after Prepare has returned.
        std::mutex mu;
        std::vector<std::string> lines;
        const Source source{
            .file = {.fs = std::make_shared<remote::Local>(), .entry = {.name = "film.mkv", .path = film, .size = 14}},
            .progress =
                [&](const std::string& line) {
                    const std::lock_guard guard(mu);
                    lines.push_back(line);
                },
        };
        // Claims a normal ten-second film with H.264 and AAC, so that the failure comes from
        // running the tool and not from the description.
        const Info info{
            .format = {.name = "matroska,webm", .duration = "10"},
            .tracks = {{.index = 0, .type = "video", .codec = "h264"}, {.index = 1, .type = "audio", .codec = "aac"}}};

        const auto prepared = HLSRemux(cache, false).Prepare({}, source, info);
        // Stops here on success, because the next line reads the error.
        ASSERT_FALSE(prepared) << test.ffmpeg;
        EXPECT_EQ(prepared.error().text(), test.error);
        EXPECT_EQ(lines, test.lines) << test.ffmpeg;
        // The packaging's folder has gone with it.
        EXPECT_TRUE(Must(ReadFolder(cache.folder())).empty()) << test.ffmpeg;
    }
}

TEST(HLSRemux, BlamesTheSourceWhenItsConnectionDropsUnderFFmpeg) {
    const TempFolder folder;
    const std::string film = folder / "film.mkv";
    FFmpeg({"-i", MakeVideo(folder / "film.mp4", {.seconds = 20}), "-c", "copy", film});
    const std::string bytes = Must(ReadFile(film));
    const auto store = Must(stream::Store::New(folder / "blocks", kGiB));
    // The store keeps the script, which refers to bytes; bytes is declared first and so outlives
    // it.
    Must(store->Start());
    // FFmpeg takes a cut input for its end, so only the read tells of the reset.
    const auto script = [&](const Context&, std::int64_t offset, std::size_t length) -> Result<std::string> {
        // Only the offset is checked: of 1,000,000 bytes, a read at 499,999 succeeds and may run
        // past the middle, while one at 500,000 fails with a reset. substr cuts a read that would
        // pass the end.
        if (offset >= std::ssize(bytes) / 2) {
            return Fail(Error::System(ECONNRESET, "read", "ftp"));
        }
        return bytes.substr(offset, length);
    };
    ffmpeg::Runner runner;
    Remux cache(runner, folder / "airplay", 0, false);
    // A lead past the end holds the hand-over back until the packaging is complete.
    const Source source{.store = store.get(),
                        .file = store->Register(std::make_shared<ScriptedSource>(script), {.size = std::ssize(bytes)}),
                        .bufferSeconds = 300};
    const Info info{
        .format = {.name = "matroska,webm", .duration = "20"},
        .tracks = {{.index = 0, .type = "video", .codec = "h264"}, {.index = 1, .type = "audio", .codec = "aac"}}};
    EXPECT_EQ(ErrorText(HLSRemux(cache, false).Prepare({}, source, info)),
              "AirPlay preparation failed. Check the source connection and free disk space; local playback is still "
              "available");
}

}  // namespace
}  // namespace tovrel::delivery
