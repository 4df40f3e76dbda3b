#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "base/Clock.h"

namespace tovrel::swarm {

/// How many seconds of each peer's rate the engine should keep asked for. The engine sizes a peer's queue of requests
/// from the peer's rate averaged over some five seconds, and never below two requests. A peer that has only just begun
/// to send, and that answers requests in rounds, as some clients do twice a second, then sends two blocks a round, and
/// it takes the average seconds to catch up. So the queue time grows by as much as the average lags behind the rate
/// of the last second, and the queues hold what that rate brings in the engine's usual time. It never grows so far that
/// a queue would pass the requests that its peer takes at once: one that does drops the next without a word, and the
/// engine waits seconds for it, then asks that peer for one block at a time, again for seconds. What the usual queue
/// time asks of a fast peer stays the engine's affair. Not thread-safe.
class QueueTime {
public:
    /// The engine's own queue time.
    static constexpr int kUsual = 3;
    /// The longest queue time while peers have not said how many requests they take. Where they have, that alone bounds
    /// it: in a peer's first seconds the engine's average is a small part of its rate.
    static constexpr int kMost = 30;

    /// `received` counts the useful bytes so far, and `averageRate` is the engine's rate of them, in bytes a second.
    /// `taken` is the fewest requests that a peer takes at once, when peers have said.
    void Sample(TimePoint now, std::int64_t received, std::int64_t averageRate,
                std::optional<std::int64_t> taken = std::nullopt);
    int seconds() const { return seconds_; }

private:
    std::deque<std::pair<TimePoint, std::int64_t>> samples_;
    int seconds_ = kUsual;
};

}  // namespace tovrel::swarm
