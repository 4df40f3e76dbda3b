#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Context.h"
#include "base/Result.h"

namespace tovrel::inline base {

/// Makes a `std::function` of a callable that may be move-only.
template <typename Function>
std::function<void()> MakeTask(Function function) {
    return [shared = std::make_shared<Function>(std::move(function))] { (*shared)(); };
}

/// Runs tasks, each on a thread of its own, and outlives them: the destructor cancels `context()` and waits. Declare it
/// after the members that its tasks use. Thread-safe.
class TaskGroup {
public:
    explicit TaskGroup(const Context& parent = {}) : scope_(parent) {}
    ~TaskGroup();

    const Context& context() const { return scope_.context(); }

    /// Never waits for a running task, so it may be called under a lock. A task starts even after `Cancel`, and finds
    /// the context ended. Throws std::system_error when the system has no thread left.
    template <typename Function>
    void Spawn(Function function) {
        Start(MakeTask(std::move(function)));
    }
    /// The same for work that outside input asks for, which must never end the app: when no thread can be made, the
    /// task is dropped unrun, and so is what it captured.
    template <typename Function>
    [[nodiscard]] Result<void> TrySpawn(Function function) {
        try {
            Start(MakeTask(std::move(function)));
        } catch (const std::system_error& error) {
            return Fail(Error::System(error.code().value(), "start a thread"));
        }
        return {};
    }

    void Cancel() const { scope_.Cancel(); }
    /// Returns once no task is left, nor anything that one captured. Never call it under a lock or from a task.
    void Wait();
    /// Whether no task is running.
    bool Idle() const;

private:
    void Start(std::function<void()> task);
    void JoinFinishedLocked();

    CancelScope scope_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::list<std::thread> running_;
    std::list<std::thread> finished_;
};

}  // namespace tovrel::inline base
