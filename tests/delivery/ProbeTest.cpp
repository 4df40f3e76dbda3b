/*
 * Checks that Probe, reading through the block store, returns a file's format and tracks or an
 * error that fits the cause. Serve registers a scripted source with the fixture's store, which the
 * constructor has already started, and returns the Source to probe.
 */
#include "base/FileSystem.h"
#include "delivery/Strategies.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/ScriptedSource.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

class ProbeTest : public testing::Test {
protected:
    ProbeTest() { Must(store->Start()); }

    /// Serves `bytes`, and then, past them, what `rest` says.
    Source Serve(std::string bytes, std::function<Result<std::string>(const Context&)> rest = {}) {
        // With rest given, the size claims 64 MiB more than there is, so that reads can go past
        // the bytes and reach it. Without it the size is exact, and a read inside the file never
        // calls the empty function.
        const std::int64_t size = std::ssize(bytes) + (rest ? 64 * kMiB : 0);
        const auto script = [bytes = std::move(bytes), rest](const Context& context, std::int64_t offset,
                                                             std::size_t length) -> Result<std::string> {
            if (offset < std::ssize(bytes)) {
                return bytes.substr(offset, length);
            }
            return rest(context);
        };
        return {.store = store.get(),
                .file = store->Register(std::make_shared<ScriptedSource>(script), {.size = size})};
    }

    TempFolder folder;
    const std::unique_ptr<stream::Store> store = Must(stream::Store::New(folder / "blocks", kGiB));
    ffmpeg::Runner runner;
};

TEST_F(ProbeTest, ReadsTheTracksOrSaysWhyNot) {
    const auto song = Must(Probe(runner, {}, Serve(Must(ReadFile(MakeAudio(folder / "song.mp3", 2))))));
    EXPECT_EQ(song.format.name, "mp3");
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].codec, "mp3");
    EXPECT_TRUE(DirectAudio().Supports(song));

    EXPECT_EQ(ErrorText(Probe(runner, {}, Serve(PatternBytes(1 * kMiB)))),
              "Could not check this video's AirPlay compatibility. Check the connection and try again");

    // A caller who gives up is told so, not that the connection failed.
    const Source stalled = Serve(PatternBytes(4096), ScriptedSource::Stall);
    // The source stalls after 4096 bytes, so it is this deadline that ends the probe.
    const CancelScope caller({}, 300ms);
    EXPECT_EQ(ErrorText(Probe(runner, caller.context(), stalled)), "context deadline exceeded");
}

}  // namespace
}  // namespace tovrel::delivery
