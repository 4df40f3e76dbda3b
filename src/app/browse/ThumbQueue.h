#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/browse/Rows.h"
#include "base/Semaphore.h"

namespace tovrel::app {

/// The videos of one view that wait for a thumbnail or a preload, the visible ones first. Thread-safe.
///
/// `Add` and `Prioritize` are called under the main lock and while the user scrolls, so they only take note. The work
/// that grows with the folder is left to `Next`.
class ThumbQueue {
public:
    /// Queues the videos among the rows that were never queued here.
    void Add(Rows rows);
    /// Moves the waiting videos with these paths to the front; both groups keep their order.
    void Prioritize(std::vector<std::string> paths);
    /// Waits for a video. Empty once the context has ended.
    std::optional<remote::Entry> Next(const Context& context);

private:
    struct Changes {
        std::vector<Rows> added;
        std::vector<std::vector<std::string>> prioritized;
    };

    Result<Changes> TakeChanges(const Context& context, bool wait);
    void Apply(const Changes& changes);

    std::mutex mutex_;
    Condition changed_;
    Changes changes_;

    /// Lets one worker at a time at the members below.
    Semaphore turn_{1};
    std::deque<remote::Entry> pending_;
    std::unordered_set<std::string> done_;
};

}  // namespace tovrel::app
