#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "base/TaskGroup.h"

namespace tovrel::inline base {

/// Runs tasks one at a time, in the order posted, on a thread that exists only while there is work. Every posted task
/// runs: the destructor cancels `context()` and waits for them. Thread-safe.
class Strand {
public:
    explicit Strand(const Context& parent = {}) : tasks_(parent) {}

    const Context& context() const { return tasks_.context(); }

    template <typename Function>
    void Post(Function function) {
        Enqueue(MakeTask(std::move(function)));
    }

    void Cancel() const { tasks_.Cancel(); }
    /// Returns once every posted task has run. Never call it under a lock or from a task.
    void Wait() { tasks_.Wait(); }

private:
    void Enqueue(std::function<void()> task);
    std::function<void()> TakeNext();

    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool draining_ = false;
    TaskGroup tasks_;
};

}  // namespace tovrel::inline base
