/*
 * Turns requests for blocks into jobs and runs them on a fixed set of workers. Enqueue puts a
 * Flight in flights_ for each missing block that no job has promised yet; a worker takes the most
 * urgent admissible job, reads its blocks and lands each flight, which wakes the readers in
 * AwaitFlight. Await goes round this path again when a job was cancelled under it. The mutex
 * guards jobs, flights and workload. A block enters the memory cache before its flight leaves the
 * map, so that Enqueue, looking under the lock, does not fetch it twice.
 */
#include "stream/Scheduler.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "base/Condition.h"
#include "stream/SourceCursor.h"

namespace tovrel::stream {

namespace {

constexpr std::int64_t kLookAhead = 64 * kMiB;
constexpr std::int64_t kResilientLookAhead = 192 * kMiB;
constexpr std::int64_t kWarmBlocks = 4;
// Fetches that Await asks for before it gives up; the cache is looked at once more after the last.
constexpr int kPasses = 3;

/// The block after the run of consecutive ones that begins at `order[start]`.
std::int64_t RunEnd(const std::vector<std::int64_t>& order, std::size_t start) {
    // With the order 5, 6, 7, 2, 3, starting at the 5 gives 8, and starting at the 2 gives 4.
    const auto gap = std::adjacent_find(order.begin() + static_cast<std::ptrdiff_t>(start), order.end(),
                                        [](std::int64_t index, std::int64_t next) { return next != index + 1; });
    return (gap == order.end() ? order.back() : *gap) + 1;
}

}  // namespace

/// One block on its way.
struct Scheduler::Flight {
    /// Valid until there is an outcome.
    Job* job = nullptr;
    std::optional<Result<Block>> outcome;
    Condition landed;
};

/// Some blocks of one file, fetched by one worker.
struct Scheduler::Job {
    /// From `first` upward, then those before it.
    std::vector<std::int64_t> Order() const {
        std::vector<std::int64_t> order(blocks.begin(), blocks.end());
        // Blocks 2, 3, 5, 6 with `first` 5 come out as 5, 6, 2, 3.
        std::rotate(order.begin(), std::ranges::lower_bound(order, first), order.end());
        return order;
    }

    /// Whether an urgent reader gets the block sooner through a job of its own.
    bool IsTooFarFrom(std::int64_t index) const {
        // While block 10 is being read, a reader of 11 waits for this job, but one of 12 does not.
        return priority != Priority::Urgent && reading && index > *reading + 1;
    }

    const File file;
    const int aheadLimit;
    CancelScope scope;
    Subscription wakeWorkers;
    // A more urgent reader changes these two, until the job has started.
    Priority priority;
    std::int64_t first;
    bool started = false;
    std::optional<std::int64_t> reading;
    /// Those that have not landed yet.
    std::set<std::int64_t> blocks;
};

Scheduler::Scheduler(BlockCache& cache) : cache_(cache) {
    for (int worker = 0; worker < Workload::kWorkers; ++worker) {
        workers_.Spawn([this] { Work(); });
    }
}

Scheduler::~Scheduler() {
    Close();
}

void Scheduler::Close() {
    workers_.Cancel();
    // Wakes idle workers, which then take the cancelled jobs and fail their blocks, so that no
    // reader is left waiting.
    bell_.Ring();
    workers_.Wait();
}

std::int64_t Scheduler::LookAhead() const {
    return resilient_ ? kResilientLookAhead : kLookAhead;
}

void Scheduler::Enqueue(const Context& context, const File& file, std::int64_t first, std::int64_t end,
                        Priority priority) {
    if (context.Done()) {
        return;
    }
    std::vector<std::int64_t> missing;
    for (std::int64_t index = first; index < end && file.HasBlock(index); ++index) {
        // Asked before the mutex is taken, since only the memory cache may be consulted under it.
        if (!cache_.Contains(file, index)) {
            missing.push_back(index);
        }
    }
    if (missing.empty()) {
        return;
    }

    std::unique_ptr<Job> job(new Job{.file = file,
                                     .aheadLimit = Workload::AheadLimit(file),
                                     .scope = CancelScope(context),
                                     .priority = priority,
                                     .first = first});
    job->scope.EndWith(workers_.context());
    // A cancelled job is taken whatever the limits, so that other readers of its blocks can ask again at once.
    job->wakeWorkers = job->scope.context().OnDone([this] { bell_.Ring(); });

    std::lock_guard lock(mutex_);
    // Checked under the lock: workers leave once the scheduler is closed and jobs_ is empty, so a
    // job added after that would never be run.
    if (workers_.context().Done()) {
        return;
    }
    for (const std::int64_t index : missing) {
        const BlockName name = file.NameOf(index);
        // The block may have landed since the first look; Deliver fills the memory cache before
        // the flight goes.
        if (cache_.memory().Contains(name)) {
            continue;
        }
        if (auto& flight = flights_[name]; !flight) {
            flight = std::make_shared<Flight>();
            flight->job = job.get();
            job->blocks.insert(index);
        } else if (Job& other = *flight->job; !other.started && priority < other.priority) {
            // Besides the new priority, the waiting job starts at the block this reader wants,
            // instead of making it sit through those before it.
            other.priority = priority;
            other.first = index;
        }
    }
    if (!job->blocks.empty()) {
        jobs_.push_back(std::move(job));
    }
    // Also rung when no job was added, because a raised job may now be admitted.
    bell_.Ring();
}

Result<Block> Scheduler::Await(const Context& context, const File& file, std::int64_t index, Priority priority) {
    if (!file.HasBlock(index)) {
        return Fail(Error::UnexpectedEnd());
    }
    for (int pass = 0;; ++pass) {
        TRY(context.Check());
        if (Block block = cache_.Read(file, index)) {
            return block;
        }
        if (pass == kPasses) {
            return Fail("Transfer canceled repeatedly; retry playback");
        }
        Enqueue(context, file, index, index + 1, priority);
        // Null means that the flight was cancelled or already gone, so the cache is asked again.
        if (auto block = AwaitFlight(context, file, index, priority); !block || *block) {
            return block;
        }
    }
}

Result<Block> Scheduler::AwaitFlight(const Context& context, const File& file, std::int64_t index, Priority priority) {
    CancelScope wait(context);
    wait.EndWith(workers_.context());

    std::unique_lock lock(mutex_);
    TRY(workers_.context().Check());
    const auto found = flights_.find(file.NameOf(index));
    if (found == flights_.end()) {
        return Block();
    }
    // A copy of its own, because LandLocked takes the flight out of the map while this reader
    // sleeps.
    const std::shared_ptr<Flight> flight = found->second;
    if (priority == Priority::Urgent && flight->job->IsTooFarFrom(index)) {
        // Cancelling lands the rest of that job as cancelled, so this reader and the others
        // waiting on it come back to Await and ask anew.
        flight->job->scope.Cancel();
    }
    TRY(flight->landed.Wait(wait.context(), lock, [&] { return flight->outcome.has_value(); }));

    const Result<Block>& outcome = *flight->outcome;
    // The job's cancellation is not this reader's: its own would have ended the wait above or
    // shows in Await's next check.
    if (!outcome && (outcome.error().Is(ErrorKind::Canceled) || outcome.error().Is(ErrorKind::DeadlineExceeded))) {
        return Block();
    }
    return outcome;
}

void Scheduler::Warm(const File& file) {
    Context context;
    {
        std::lock_guard lock(mutex_);
        warm_ = CancelScope(workers_.context());
        context = warm_.context();
    }
    const std::int64_t count = file.BlockCount();
    Enqueue(context, file, 0, kWarmBlocks, Priority::Urgent);
    // The maximum keeps the tail clear of the head: with 6 blocks the tail is 4 and 5, with 100 it
    // is 96 to 99.
    Enqueue(context, file, std::max(kWarmBlocks, count - kWarmBlocks), count, Priority::Ahead);
}

Result<void> Scheduler::Prefetch(const Context& context, const File& file, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, file.entry.size);
    if (from >= to) {
        return {};
    }
    const std::int64_t first = from / kBlockSize;
    const std::int64_t end = BlocksFor(to);
    // The whole range is queued before the first wait, so several jobs can run at once: 80 blocks
    // make jobs of 32, 32 and 16.
    for (std::int64_t index = first; index < end; index += kJobBlocks) {
        Enqueue(context, file, index, std::min(index + kJobBlocks, end), Priority::Background);
    }
    for (std::int64_t index = first; index < end; ++index) {
        TRY(Await(context, file, index, Priority::Background));
    }
    return {};
}

void Scheduler::Work() {
    while (const std::unique_ptr<Job> job = TakeJob()) {
        Execute(*job);

        std::lock_guard lock(mutex_);
        // The priority still equals the one added in TakeJobLocked, because a started job is no
        // longer raised.
        workload_.Remove(job->priority, job->file.key);
        --active_;
        bell_.Ring();
    }
}

std::unique_ptr<Scheduler::Job> Scheduler::TakeJob() {
    while (true) {
        // Read before the look at the jobs, so that a ring between the look and the wait is not
        // missed.
        const std::uint64_t rings = bell_.Rings();
        {
            std::lock_guard lock(mutex_);
            if (auto job = TakeJobLocked()) {
                return job;
            }
            if (workers_.context().Done() && jobs_.empty()) {
                return nullptr;
            }
        }
        bell_.WaitForRingAfter(rings);
    }
}

std::unique_ptr<Scheduler::Job> Scheduler::TakeJobLocked() {
    auto best = jobs_.end();
    for (auto candidate = jobs_.begin(); candidate != jobs_.end(); ++candidate) {
        const Job& job = **candidate;
        const bool mayStart =
            job.scope.context().Done() || workload_.Admits(job.priority, job.file.key, job.aheadLimit);
        // The strict comparison leaves the oldest job ahead among equals, as jobs_ is in order of
        // arrival.
        if (mayStart && (best == jobs_.end() || job.priority < (*best)->priority)) {
            best = candidate;
        }
    }
    if (best == jobs_.end()) {
        return nullptr;
    }
    std::unique_ptr<Job> job = std::move(*best);
    jobs_.erase(best);
    job->started = true;
    workload_.Add(job->priority, job->file.key);
    ++active_;
    return job;
}

void Scheduler::Execute(Job& job) {
    const Context& context = job.scope.context();
    const std::vector<std::int64_t> order = job.Order();
    // A player's read-ahead goes on past this job, in further jobs that a torrent runs one at a time: its peers can
    // only keep as much under way as the engine knows to be wanted.
    const std::int64_t reach = job.priority == Priority::Ahead ? LookAhead() : 0;
    SourceCursor source(context, job.file, fetched_, job.priority != Priority::Urgent, reach);
    for (std::size_t step = 0; step < order.size(); ++step) {
        const std::int64_t index = order[step];
        {
            std::lock_guard lock(mutex_);
            job.reading = index;
        }
        if (context.Done()) {
            return FailRemaining(job, context.Err());
        }
        Result<Block> block = cache_.Read(job.file, index);
        if (!*block) {
            block = source.Read(index, RunEnd(order, step));
        }
        if (!block) {
            return FailRemaining(job, block.error());
        }
        Deliver(job, index, *block);
    }
}

void Scheduler::Deliver(Job& job, std::int64_t index, const Block& block) {
    const BlockName name = job.file.NameOf(index);
    cache_.memory().Remember(name, block);
    // Wake the readers first, so that a slow disk never delays playback.
    {
        std::lock_guard lock(mutex_);
        LandLocked(job, index, block);
    }
    cache_.folder().Write(name, block);
    if (++writes_ % BlockFolder::kWritesPerPrune == 0) {
        pruning_.Spawn([this] { cache_.folder().Prune(); });
    }
}

// All in one step: a reader that asks again must not find its block still promised by this job.
void Scheduler::FailRemaining(Job& job, const Error& error) {
    std::lock_guard lock(mutex_);
    while (!job.blocks.empty()) {
        LandLocked(job, *job.blocks.begin(), Fail(error));
    }
}

// Called with the mutex held. The flight leaves the map and gets its outcome in one step, so a
// flight found in the map never has one and its job pointer is still good.
void Scheduler::LandLocked(Job& job, std::int64_t index, const Result<Block>& outcome) {
    const std::shared_ptr<Flight> flight = std::move(flights_.extract(job.file.NameOf(index)).mapped());
    job.blocks.erase(index);
    flight->outcome = outcome;
    flight->landed.NotifyAll();
}

}  // namespace tovrel::stream
