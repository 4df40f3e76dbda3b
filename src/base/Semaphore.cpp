#include "base/Semaphore.h"

namespace tovrel::inline base {

void Semaphore::Release::operator()(Semaphore* semaphore) const {
    std::lock_guard lock(semaphore->mutex_);
    ++semaphore->free_;
    semaphore->changed_.NotifyAll();
}

Result<Semaphore::Slot> Semaphore::Acquire(const Context& context) {
    TRY(context.Check());
    std::unique_lock lock(mutex_);
    const auto place = waiting_.insert(waiting_.end(), &context);
    const auto turn = changed_.Wait(context, lock, [&] { return free_ > 0 && place == waiting_.begin(); });
    waiting_.erase(place);
    changed_.NotifyAll();
    TRY(turn);
    --free_;
    return Slot(this);
}

Semaphore::Slot Semaphore::TryAcquire() {
    std::lock_guard lock(mutex_);
    if (free_ == 0 || !waiting_.empty()) {
        return nullptr;
    }
    --free_;
    return Slot(this);
}

}  // namespace tovrel::inline base
