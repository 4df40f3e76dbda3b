#pragma once

#include <condition_variable>
#include <mutex>

#include "base/Context.h"

namespace tovrel::inline base {

/// A condition variable whose waits end with their context. It has a mutex of its own, so that a context can be
/// cancelled while the mutex that guards the condition is held.
class Condition {
public:
    void NotifyAll() {
        std::lock_guard guard(mutex_);
        waiters_.notify_all();
    }

    /// Waits until `ready()`, which runs with `lock` held. Fails only when the context has ended and `ready()` is
    /// false.
    template <typename Predicate>
    Result<void> Wait(const Context& context, std::unique_lock<std::mutex>& lock, Predicate ready) {
        if (ready()) {
            return {};
        }
        const Subscription subscription = context.OnDone([this] { NotifyAll(); });
        do {
            std::unique_lock guard(mutex_);
            TRY(context.Check());
            lock.unlock();
            waiters_.wait(guard);
            guard.unlock();
            lock.lock();
        } while (!ready());
        return {};
    }

private:
    std::mutex mutex_;
    std::condition_variable waiters_;
};

}  // namespace tovrel::inline base
