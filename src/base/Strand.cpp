#include "base/Strand.h"

#include <utility>

namespace tovrel::inline base {

void Strand::Enqueue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
    if (!std::exchange(draining_, true)) {
        tasks_.Spawn([this] {
            while (const auto next = TakeNext()) {
                next();
            }
        });
    }
}

std::function<void()> Strand::TakeNext() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        draining_ = false;
        return nullptr;
    }
    auto next = std::move(pending_.front());
    pending_.pop_front();
    return next;
}

}  // namespace tovrel::inline base
