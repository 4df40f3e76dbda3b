#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

#include "base/Condition.h"

namespace tovrel::inline base {

/// Hands values from task to task, first in, first out. Thread-safe.
template <typename T>
class Queue {
public:
    explicit Queue(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    /// Waits for room. False when the queue is closed or the context ends first.
    bool Push(const Context& context, T value) {
        std::unique_lock lock(mutex_);
        std::ignore = changed_.Wait(context, lock, [this] { return closed_ || values_.size() < capacity_; });
        return PushLocked(std::move(value));
    }

    /// False when the queue is full or closed.
    bool TryPush(T value) {
        std::lock_guard lock(mutex_);
        return PushLocked(std::move(value));
    }

    /// Waits for a value. Empty when the context has ended, or the queue is closed and drained.
    std::optional<T> Pop(const Context& context) {
        std::unique_lock lock(mutex_);
        std::ignore = changed_.Wait(context, lock, [this] { return closed_ || !values_.empty(); });
        return context.Done() ? std::nullopt : PopLocked();
    }

    std::optional<T> TryPop() {
        std::lock_guard lock(mutex_);
        return PopLocked();
    }

    /// Refuses further values; those already queued can still be taken.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.NotifyAll();
    }

private:
    bool PushLocked(T value) {
        if (closed_ || values_.size() >= capacity_) {
            return false;
        }
        values_.push_back(std::move(value));
        changed_.NotifyAll();
        return true;
    }

    std::optional<T> PopLocked() {
        if (values_.empty()) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(values_.front()));
        values_.pop_front();
        changed_.NotifyAll();
        return value;
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    Condition changed_;
    std::deque<T> values_;
    bool closed_ = false;
};

}  // namespace tovrel::inline base
