#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/TaskGroup.h"
#include "stream/Bell.h"
#include "stream/BlockCache.h"
#include "stream/Workload.h"

namespace tovrel::stream {

/// Fetches the blocks that the cache lacks. Requests become jobs, which a fixed set of workers takes by priority; a
/// block is fetched by one job at a time, however many readers want it. Thread-safe.
class Scheduler {
public:
    /// The size of a read-ahead or preload job: 8 MiB.
    static constexpr std::int64_t kJobBlocks = 32;

    explicit Scheduler(BlockCache& cache);
    ~Scheduler();

    /// Ends with `Close`.
    const Context& context() const { return workers_.context(); }

    /// Asks for the blocks from `first` up to, not including, `end` for as long as the context lasts, and returns at
    /// once. A waiting job that has one of them already is raised to this priority.
    void Enqueue(const Context& context, const File& file, std::int64_t first, std::int64_t end, Priority priority);
    /// One of the file's blocks, from the cache or once it has been fetched.
    Result<Block> Await(const Context& context, const File& file, std::int64_t index, Priority priority);

    void Warm(const File& file);
    Result<void> Prefetch(const Context& context, const File& file, std::int64_t from, std::int64_t to);

    /// How many bytes past its position a player's reader has fetched.
    std::int64_t LookAhead() const;
    void SetResilient(bool on) { resilient_ = on; }

    int Active() const { return active_; }
    std::int64_t Fetched() const { return fetched_; }

    /// Cancels every job and waits for the workers. Afterwards only cached blocks can be had.
    void Close();

private:
    struct Flight;
    struct Job;

    /// The block, or null when its fetch was cancelled and should be asked for again.
    Result<Block> AwaitFlight(const Context& context, const File& file, std::int64_t index, Priority priority);

    void Work();
    /// Null when the scheduler has closed and no job is left.
    std::unique_ptr<Job> TakeJob();
    std::unique_ptr<Job> TakeJobLocked();
    void Execute(Job& job);
    void Deliver(Job& job, std::int64_t index, const Block& block);
    void FailRemaining(Job& job, const Error& error);
    void LandLocked(Job& job, std::int64_t index, const Result<Block>& outcome);

    BlockCache& cache_;
    std::atomic<bool> resilient_ = false;
    std::atomic<int> active_ = 0;
    std::atomic<std::int64_t> fetched_ = 0;
    std::atomic<std::int64_t> writes_ = 0;
    Bell bell_;

    /// Never held across a read, a write or a wait. Only the memory cache's lock is taken under it.
    std::mutex mutex_;
    /// The waiting jobs, in order of arrival.
    std::list<std::unique_ptr<Job>> jobs_;
    std::unordered_map<BlockName, std::shared_ptr<Flight>> flights_;
    Workload workload_;
    CancelScope warm_;

    TaskGroup pruning_;
    TaskGroup workers_;
};

}  // namespace tovrel::stream
