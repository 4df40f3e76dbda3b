/*
 * Checks that a run of FFmpeg fails when the source behind its input fails, even if FFmpeg itself
 * reports success. A scripted source is registered in a block store, FFmpeg reads it through a URL
 * of that store, and RunOnCapture combines the outcome of the tool with what the capture saw.
 */
#include "ffmpeg/RunOnCapture.h"

#include "base/FileSystem.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/ScriptedSource.h"
#include "support/Test.h"

namespace tovrel::ffmpeg {
namespace {

class RunOnCaptureTest : public testing::Test {
protected:
    RunOnCaptureTest() { Must(store->Start()); }

    /// Half a minute of sound, of which only the first two mebibytes can be had.
    stream::File Register(const std::function<Result<std::string>(const Context&)>& rest) {
        const auto script = [this, rest](const Context& context, std::int64_t offset, std::size_t length) {
            return offset < 2 * kMiB ? sound.substr(offset, length) : rest(context);
        };
        return store->Register(std::make_shared<ScriptedSource>(script), {.size = std::ssize(sound)});
    }

    static Job Decode(const std::string& url, const std::string& seconds, const std::string& timeout = "0") {
        return {.arguments = {"-v", "error", "-rw_timeout", timeout, "-f", "s16le", "-i", url, "-t", seconds, "-f",
                              "null", "-"}};
    }

    TempFolder folder;
    // Raw s16le input is read as 44100 mono samples a second by default, thus 88,200 bytes. The 2
    // MiB that can be had last about 23.8 of the 30 seconds.
    const std::string sound = PatternBytes(30 * 88'200);
    const std::unique_ptr<stream::Store> store = Must(stream::Store::New(folder / "blocks", kGiB));
    Runner runner;
};

TEST_F(RunOnCaptureTest, FailsWhenTheSourceDiesAlthoughFFmpegSucceeds) {
    const auto file = Register([](const Context&) -> Result<std::string> { return Fail("unplugged"); });
    // FFmpeg alone takes the broken input for its end and succeeds, which is why the capture has
    // to be asked.
    EXPECT_EQ(ErrorText(runner.Run({}, Decode(store->URL(file), "30")).status), "(no error)");

    const stream::Capture captures[] = {store->Capture({}, file), store->SourceURL({}, file),
                                        store->WatchedURL({}, file), store->WatchedURL({}, file, true)};
    for (const stream::Capture& capture : captures) {
        EXPECT_EQ(ErrorText(RunOnCapture(runner, {}, capture, Decode(capture.url(), "30")).status), "unplugged");
    }
}

TEST_F(RunOnCaptureTest, FailsWhenTheSourceStallsButNotWhenTheToolHangsUp) {
    const auto file = Register(ScriptedSource::Stall);
    // Loads the good part beforehand, so that the timeout below can only strike at the missing
    // rest.
    Must(store->Prefetch({}, file, 0, 2 * kMiB));
    const stream::Capture capture = store->Capture({}, file);
    // FFmpeg takes this timeout in microseconds, so it gives up after 2 seconds of silence.
    EXPECT_EQ(ErrorText(RunOnCapture(runner, {}, capture, Decode(capture.url(), "30", "2000000")).status),
              "The source stopped sending data");
    // 20 seconds need 1,764,000 bytes, less than 2 MiB, so the tool leaves before it misses
    // anything.
    EXPECT_EQ(ErrorText(RunOnCapture(runner, {}, capture, Decode(capture.url(), "20")).status), "(no error)");
}

}  // namespace
}  // namespace tovrel::ffmpeg
