/*
 * Checks how a file is divided into runs of continuous timestamps, and how such runs are stored as
 * JSON. Made files with known joints are measured first; then runs are written, read back and
 * compared, followed by malformed input.
 */
#include "ffmpeg/Timeline.h"

#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::ffmpeg {
namespace {

TEST(Timeline, FindsTheRunsOfJoinedRecordingsAndChainedSongs) {
    TempFolder folder;
    const Runner runner;
    const struct {
        std::string file;
        std::vector<double> lengths;
    } cases[] = {
        {MakeJoinedTransportStream(folder / "joined.ts"), {10, 10}},
        {MakeChainedOgg(folder / "chained.ogg"), {4, 4, 4}},
        {MakeVideo(folder / "plain.ts", {.seconds = 5}), {5}},
    };
    for (const auto& [file, lengths] : cases) {
        const Timeline timeline = Must(MeasureTimeline(runner, {}, file));
        ASSERT_EQ(timeline.runs().size(), lengths.size()) << file;
        for (std::size_t index = 0; index < lengths.size(); ++index) {
            const Timeline::Run& run = timeline.runs()[index];
            EXPECT_NEAR(run.end - run.start, lengths[index], 0.15) << file << " " << index;
        }
        // Counted from the file's first timestamp, as the player counts.
        EXPECT_NEAR(timeline.runs().front().start, 0, 0.01) << file;
    }
    // The jump between the recordings stays visible: the second run begins near 1010 seconds, not
    // at 10 where the first one ends.
    EXPECT_NEAR(Must(MeasureTimeline(runner, {}, cases[0].file)).runs()[1].start, 1010, 0.3);
    EXPECT_FALSE(MeasureTimeline(runner, {}, folder / "missing.ts"));
}

TEST(Timeline, ReadsOnlyWellFormedRuns) {
    const Timeline joined({{0, 10}, {1010, 1020.5}});
    EXPECT_EQ(RunsFromJson(Must(json::Parse(json::Encode(RunsToJson(joined))))), joined);
    // A single bad entry discards the whole list, so "[[0, 1], 2]" gives no runs rather than one.
    // A run that ends before it starts is refused too.
    for (const char* wrong : {"null", "[[0]]", "[[5, 1]]", R"([["0", 1]])", "[[0, 1], 2]"}) {
        EXPECT_TRUE(RunsFromJson(Must(json::Parse(wrong))).runs().empty()) << wrong;
    }
}

}  // namespace
}  // namespace tovrel::ffmpeg
