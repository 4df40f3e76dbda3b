#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "base/Condition.h"

namespace tovrel::inline base {

/// A fixed number of slots, handed out in the order asked for. With one slot it is a mutex that can be given up on.
class Semaphore {
    struct Release {
        void operator()(Semaphore* semaphore) const;
    };

public:
    /// Holds one slot until destroyed or reset.
    using Slot = std::unique_ptr<Semaphore, Release>;

    explicit Semaphore(int slots) : free_(slots) {}

    /// Fails when the context has ended, even if a slot is free.
    Result<Slot> Acquire(const Context& context);
    /// Null when no slot is free.
    [[nodiscard]] Slot TryAcquire();

private:
    std::mutex mutex_;
    Condition changed_;
    int free_;
    std::list<const Context*> waiting_;
};

}  // namespace tovrel::inline base
