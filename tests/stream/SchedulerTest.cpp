/*
 * Drives a scheduler and a block cache over sources that a test can hold still, so that the jobs
 * running together show as a set of waiting block indexes. Tests queue jobs against a shut gate,
 * wait for the expected set, then cancel a context, open the gate or ask for a block, and look at
 * what was read. Further sources fail a set number of times, or log the ranges and streams that
 * the scheduler opens.
 */
#include "stream/Scheduler.h"

#include <future>
#include <mutex>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "stream/GatedSource.h"
#include "stream/Reader.h"
#include "support/Test.h"

namespace tovrel::stream {
namespace {

using Gate = GatedSource::Gate;
using enum Priority;

class SchedulerTest : public testing::Test {
protected:
    static File FileOf(std::shared_ptr<remote::FS> source, std::string key = "a", std::int64_t blocks = 1000) {
        return {std::move(source), {.size = blocks * kBlockSize}, std::move(key)};
    }

    // The indexes must be given in ascending order, as the source reports them. A match at one
    // moment is enough, so a surplus read that starts later goes unnoticed.
    static bool Waits(const GatedSource& source, const Indexes& blocks) {
        return Eventually([&] { return source.Waiting() == blocks; });
    }

    void EnqueueEach(const Indexes& blocks, Priority priority) {
        for (const std::int64_t index : blocks) {
            scheduler.Enqueue({}, file, index, index + 1, priority);
        }
    }

    // The future of std::async joins its thread when destroyed, so a test has to open the gate or
    // otherwise end the wait before the future leaves its scope.
    auto AwaitElsewhere(std::int64_t index, Priority priority) {
        return std::async(std::launch::async, [=, this] { return scheduler.Await({}, file, index, priority); });
    }

    // Members are destroyed in reverse order: the scheduler goes before the cache that it was
    // built on, and the folder goes last.
    TempFolder folder;
    BlockCache cache{folder.path(), kGiB};
    Scheduler scheduler{cache};
    const std::shared_ptr<GatedSource> source = std::make_shared<GatedSource>(Gate::Shut);
    const File file = FileOf(source);
};

TEST_F(SchedulerTest, ReadersShareOneFetch) {
    auto first = AwaitElsewhere(5, Urgent);
    auto second = AwaitElsewhere(5, Warm);
    // Two fetches of the block would show here as {5, 5}, since the source keeps duplicates.
    EXPECT_TRUE(Waits(*source, {5}));
    source->Open();
    EXPECT_EQ(Must(first.get()), Must(second.get()));
    EXPECT_EQ(source->Reads(), Indexes{5});
}

TEST_F(SchedulerTest, LimitsEachClass) {
    EnqueueEach({10, 11}, Background);
    EnqueueEach({20, 21, 22}, Warm);
    const auto slow = std::make_shared<GatedSource>(Gate::Shut, 1);
    scheduler.Enqueue({}, FileOf(slow, "b"), 0, 1, Ahead);
    scheduler.Enqueue({}, FileOf(slow, "b"), 1, 2, Ahead);
    EnqueueEach({30}, Ahead);
    // One of the two Background jobs runs, and two of the three Warm jobs. The slow source allows
    // one read-ahead, so its block 1 stays queued, while block 30 of the other source starts
    // although it came later. That makes 1 + 2 + 1 + 1 = 5 active jobs.
    EXPECT_TRUE(Waits(*source, {10, 20, 21, 30}));
    EXPECT_TRUE(Waits(*slow, {0}));
    EXPECT_EQ(scheduler.Active(), 5);
}

TEST_F(SchedulerTest, KeepsAWorkerForUrgentJobs) {
    EnqueueEach({0, 1, 2, 3, 4, 5, 6}, Ahead);
    EnqueueEach({20, 21}, Warm);
    // Six of the seven Ahead jobs start, then one Warm job. The eighth worker stays idle although
    // blocks 6 and 21 are queued, and the Urgent job below gets it.
    EXPECT_TRUE(Waits(*source, {0, 1, 2, 3, 4, 5, 20}));
    EnqueueEach({40}, Urgent);
    EXPECT_TRUE(Waits(*source, {0, 1, 2, 3, 4, 5, 20, 40}));
}

TEST_F(SchedulerTest, AFreedWorkerTakesTheMostUrgentThenTheOldestJob) {
    const CancelScope leaving;
    scheduler.Enqueue(leaving.context(), file, 0, 1, Urgent);
    EnqueueEach({1, 2, 3, 4, 5, 6, 7}, Urgent);
    // Eight Urgent jobs hold all the workers, so whatever comes next has to queue.
    ASSERT_TRUE(Waits(*source, {0, 1, 2, 3, 4, 5, 6, 7}));
    EnqueueEach({10}, Background);
    EnqueueEach({31, 30}, Ahead);
    leaving.Cancel();
    // Ahead goes before Background although block 10 was queued first, and 31 goes before 30
    // because age decides within a class, not the index.
    EXPECT_TRUE(Waits(*source, {1, 2, 3, 4, 5, 6, 7, 31}));
}

TEST_F(SchedulerTest, AWaitingJobIsRaisedAndStartsAtTheWantedBlock) {
    // The blocker takes the one Background slot, so that the job for blocks 0 to 4 is still queued
    // when block 3 is asked for.
    const auto blocker = std::make_shared<GatedSource>(Gate::Shut);
    scheduler.Enqueue({}, FileOf(blocker, "b"), 0, 1, Background);
    ASSERT_TRUE(Waits(*blocker, {0}));
    source->Open();
    scheduler.Enqueue({}, file, 0, 5, Background);
    Must(scheduler.Await({}, file, 3, Urgent));
    Must(scheduler.Await({}, file, 2, Background));
    // The raised job runs from block 3 to its end at 4 and then goes back for 0 to 2. Block 2 is
    // the last to be read, so having waited for it makes the log complete.
    EXPECT_EQ(source->Reads(), (Indexes{3, 4, 0, 1, 2}));
}

TEST_F(SchedulerTest, AnUrgentReaderOvertakesAJobThatIsFarBehind) {
    scheduler.Enqueue({}, file, 160, 192, Ahead);
    ASSERT_TRUE(Waits(*source, {160}));
    // Block 161 comes right after the one being read, so the reader waits for the running job
    // instead of starting another, until its short deadline ends the wait.
    const CancelScope brief({}, 50ms);
    EXPECT_EQ(ErrorText(scheduler.Await(brief.context(), file, 161, Urgent)), "context deadline exceeded");
    EXPECT_EQ(source->Waiting(), Indexes{160});

    // Block 162 is two past the held read. It gets a read at once, and block 160 is no longer
    // among the waiting ones, so the job that was behind has given up its read.
    auto block = AwaitElsewhere(162, Urgent);
    EXPECT_TRUE(Waits(*source, {162}));
    source->Open();
    EXPECT_TRUE(*Must(block.get()) == PatternBytes(kBlockSize, 162 * kBlockSize));
}

TEST_F(SchedulerTest, ReportsAFailingSourceAfterThreeAttempts) {
    // Three failed reads in a row end a fetch, but after deadline errors the three are tried in up
    // to three passes, which makes 9 reads. In the last case reads 1 to 8 fail and the ninth
    // succeeds. The text "short" is a successful read of fewer bytes than were asked for, and
    // counts as a failure too.
    const struct {
        int failures;
        Result<std::string> failure;
        std::string error;
        int reads;
    } cases[] = {
        {2, Fail("unplugged"), "(no error)", 3},
        {99, Fail("unplugged"), "unplugged", 3},
        {99, std::string("short"), "unexpected EOF", 3},
        {99, Fail(Error::DeadlineExceeded()), "Transfer canceled repeatedly; retry playback", 9},
        {8, Fail(Error::DeadlineExceeded()), "(no error)", 9},
    };
    for (const auto& expected : cases) {
        std::atomic<int> reads = 0;
        const auto failing = std::make_shared<ScriptedSource>([&](const Context&, std::int64_t, std::size_t length) {
            return ++reads <= expected.failures ? expected.failure : PatternBytes(length);
        });
        // The case's index serves as the key, so that no case finds a block that an earlier one
        // cached.
        const File failingFile = FileOf(failing, std::to_string(&expected - cases));
        EXPECT_EQ(ErrorText(scheduler.Await({}, failingFile, 0, Urgent)), expected.error);
        EXPECT_EQ(reads, expected.reads);
    }
}

/// Logs the ranges that are opened, in blocks.
struct BoundedSource : ScriptedSource, remote::RangeFS, remote::BoundedRangeFS {
    struct Zeros : remote::Stream {
        Result<std::size_t> Read(std::span<char> buffer) override {
            // Gives at most 1000 bytes a call and never ends, so a block has to be put together
            // from many reads, and the caller has to stop at its own bound.
            return std::string(1000, '\0').copy(buffer.data(), buffer.size());
        }
    };
    using Opened = Result<std::unique_ptr<remote::Stream>>;

    BoundedSource() : ScriptedSource(nullptr) {}

    // Fails, so that a fetch through the unbounded form would fail the test.
    Opened OpenRange(const Context&, const std::string&, std::int64_t) override { return Fail("unbounded"); }
    Opened OpenRangeTo(const Context&, const std::string&, std::int64_t from, std::int64_t to) override {
        bounds.insert(bounds.end(), {from / kBlockSize, to / kBlockSize});
        return std::make_unique<Zeros>();
    }

    Indexes bounds;
};

TEST_F(SchedulerTest, OpensOneRangePerRunOfMissingBlocks) {
    const auto bounded = std::make_shared<BoundedSource>();
    const File gappy = FileOf(bounded);
    Must(scheduler.Prefetch({}, gappy, 6 * kBlockSize + 1, 8 * kBlockSize + 1));
    Must(scheduler.Prefetch({}, gappy, 3 * kBlockSize, 10 * kBlockSize));
    // Bytes 6 * kBlockSize + 1 up to 8 * kBlockSize + 1 touch blocks 6, 7 and 8, opened as [6, 9).
    // The second call then lacks 3 to 5 and 9, which gives [3, 6) and [9, 10), in all 3 + 3 + 1 =
    // 7 blocks.
    EXPECT_EQ(bounded->bounds, (Indexes{6, 9, 3, 6, 9, 10}));
    EXPECT_EQ(scheduler.Fetched(), 7 * kBlockSize);
}

/// Logs whether each stream it opens is for what a reader waits for or for read-ahead, and how far that reaches.
struct YieldingSource : ScriptedSource, remote::RangeFS, remote::ReadAheadFS {
    using Opened = Result<std::unique_ptr<remote::Stream>>;

    YieldingSource() : ScriptedSource(nullptr) {}

    int ReadAheadConcurrency() const override { return 1; }
    Opened OpenRange(const Context&, const std::string&, std::int64_t offset) override { return Log("urgent", offset); }
    Opened OpenAhead(const Context&, const std::string&, std::int64_t offset, std::int64_t reach) override {
        return Log(fmt::format("ahead {} MiB", reach / kMiB), offset);
    }

    Opened Log(const std::string& kind, std::int64_t offset) {
        // Streams may be opened on the scheduler's threads while the test reads the log.
        const std::lock_guard lock(mutex);
        opens.push_back(fmt::format("{} {}", kind, offset / kBlockSize));
        return std::make_unique<BoundedSource::Zeros>();
    }

    std::vector<std::string> Opens() const {
        const std::lock_guard lock(mutex);
        return opens;
    }

    mutable std::mutex mutex;
    std::vector<std::string> opens;
};

TEST_F(SchedulerTest, OpensReadAheadAsSuch) {
    const auto yielding = std::make_shared<YieldingSource>();
    const File both = FileOf(yielding, "both", 10);
    scheduler.Enqueue({}, both, 5, 6, Ahead);
    // Waiting until nothing is active keeps the order of the log fixed: the first open is logged
    // before the next request begins.
    EXPECT_TRUE(Eventually([&] { return yielding->Opens().size() == 1 && scheduler.Active() == 0; }));
    Must(scheduler.Await({}, both, 0, Urgent));
    Must(scheduler.Prefetch({}, both, 8 * kBlockSize, 9 * kBlockSize));
    // A player's read-ahead reaches as far as the store reads ahead; a preload only as far as it reads.
    EXPECT_EQ(yielding->Opens(), (std::vector<std::string>{"ahead 64 MiB 5", "urgent 0", "ahead 0 MiB 8"}));
}

TEST_F(SchedulerTest, WarmsBothEndsOfTheLatestFileOnly) {
    scheduler.Warm(file);
    // Both warming jobs are held at their first block, 0 and 996 of 1000, as the gate is shut.
    EXPECT_TRUE(Waits(*source, {0, 996}));
    const auto next = std::make_shared<GatedSource>(Gate::Open);
    scheduler.Warm(FileOf(next, "b", 10));
    // The first file's gate is still shut, so the active count can reach 0 only if its warming was
    // canceled. Four blocks at each end of ten are 0 to 3 and 6 to 9.
    EXPECT_TRUE(Eventually([&] { return next->Reads().size() == 8 && scheduler.Active() == 0; }));
    EXPECT_THAT(next->Reads(), testing::UnorderedElementsAre(0, 1, 2, 3, 6, 7, 8, 9));
}

TEST_F(SchedulerTest, ReadersPlanAheadByTheirPolicy) {
    // The probes come in pairs around each limit, such as 33 and 34: the last block of a plan has
    // to be read, and the one after it must not be.
    const struct {
        ReadPolicy policy;
        bool resilient;
        std::int64_t end;
        std::size_t lastBlock;
    } cases[] = {
        {kBackground, false, kGiB, 33},
        {kForeground, false, 31 * kBlockSize, 30},
        {kForeground, false, kGiB, 287},
        {kForeground, true, kGiB, 799},
    };
    // With every block but the probes already there, a plan shows in which probes it fetches.
    const std::set<std::int64_t> probes = {30, 31, 33, 34, 287, 288, 799, 800};
    for (const auto& expected : cases) {
        const auto open = std::make_shared<GatedSource>(Gate::Open);
        const File planned = FileOf(open, std::to_string(&expected - cases));
        for (std::int64_t index = 30; index < 900; ++index) {
            if (!probes.contains(index)) {
                // An empty file stretched to a block's length passes for a cached block without
                // its bytes being written.
                ASSERT_EQ(::truncate(folder.Write(planned.NameOf(index), "").c_str(), kBlockSize), 0);
            }
        }
        scheduler.SetResilient(expected.resilient);
        Reader reader(scheduler, {}, planned, expected.policy);
        reader.SetEnd(expected.end);
        Must(reader.Seek(30 * kBlockSize + 7));
        EXPECT_EQ(Must(reader.Next(kGiB)).size(), kBlockSize - 7);

        // upper_bound takes in the last block itself: for 33 the wanted probes are 30, 31 and 33.
        const Indexes wanted(probes.begin(), probes.upper_bound(expected.lastBlock));
        EXPECT_TRUE(Eventually([&] { return open->Reads().size() >= wanted.size() && scheduler.Active() == 0; }));
        EXPECT_THAT(open->Reads(), testing::UnorderedElementsAreArray(wanted));
        EXPECT_EQ(ErrorText(reader.Seek(-kGiB, Whence::End)), "Negative seek");
    }
}

}  // namespace
}  // namespace tovrel::stream
