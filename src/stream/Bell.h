#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tovrel::stream {

/// Wakes workers. Unlike with a condition variable, no ring is lost when the ringer does not hold the workers' lock,
/// which a context's callback may not take.
class Bell {
public:
    void Ring() {
        std::lock_guard lock(mutex_);
        ++rings_;
        rung_.notify_all();
    }

    /// Note this before looking for work.
    std::uint64_t Rings() {
        std::lock_guard lock(mutex_);
        return rings_;
    }

    void WaitForRingAfter(std::uint64_t rings) {
        std::unique_lock lock(mutex_);
        rung_.wait(lock, [&] { return rings_ != rings; });
    }

private:
    std::mutex mutex_;
    std::condition_variable rung_;
    std::uint64_t rings_ = 0;
};

}  // namespace tovrel::stream
