#include "base/TaskGroup.h"

namespace tovrel::inline base {

TaskGroup::~TaskGroup() {
    Cancel();
    Wait();
}

void TaskGroup::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_.empty(); });
    JoinFinishedLocked();
}

bool TaskGroup::Idle() const {
    std::lock_guard lock(mutex_);
    return running_.empty();
}

void TaskGroup::Start(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    JoinFinishedLocked();
    const auto self = running_.emplace(running_.end());
    try {
        *self = std::thread([this, self, task = std::move(task)]() mutable {
            task();
            task = nullptr;
            std::lock_guard finishing(mutex_);
            finished_.splice(finished_.end(), running_, self);
            idle_.notify_all();
        });
    } catch (...) {
        // No thread will take the slot off the list, and `Wait` would wait for it for ever.
        running_.erase(self);
        throw;
    }
}

// A finished thread has released the mutex for the last time and has nothing left to do but exit.
void TaskGroup::JoinFinishedLocked() {
    for (std::thread& thread : finished_) {
        thread.join();
    }
    finished_.clear();
}

}  // namespace tovrel::inline base
