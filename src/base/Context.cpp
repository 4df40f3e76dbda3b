/*
 * Carries cancellation and deadlines from a parent context to its children. The state behind a
 * `CancelScope` ends once, through `Cancel`, the timer thread or a callback registered with a
 * parent, and its end runs the callbacks that wake waiters and end children. Callbacks run with
 * the state's mutex held, so locks are taken from parent to child, and a callback must not
 * subscribe to or unsubscribe from the same context.
 */
#include "base/Context.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "base/Condition.h"

namespace tovrel::inline base {

struct ContextState {
    enum class Ending { None, Canceled, DeadlineExceeded };

    /// Reads the clock, so that whoever has waited until the deadline finds the context ended.
    Ending Current() const {
        const Ending stored = ending.load();
        const bool overdue = stored == Ending::None && deadline && Clock::now() >= *deadline;
        return overdue ? Ending::DeadlineExceeded : stored;
    }

    // The first ending stays. A cancel that comes after the deadline is recorded as the deadline,
    // in line with what `Current` has answered since then.
    void End(Ending cause) {
        std::lock_guard lock(mutex);
        if (ending != Ending::None) {
            return;
        }
        ending = Current() == Ending::DeadlineExceeded ? Ending::DeadlineExceeded : cause;
        for (const auto& callback : callbacks) {
            callback();
        }
    }

    std::optional<TimePoint> deadline;
    std::atomic<Ending> ending = Ending::None;
    std::mutex mutex;
    std::list<std::function<void()>> callbacks;
};

namespace {

using Ending = ContextState::Ending;

/// The one thread that ends contexts at their deadlines.
class DeadlineTimer {
public:
    static DeadlineTimer& Instance() {
        static DeadlineTimer timer;
        return timer;
    }

    ~DeadlineTimer() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so that `Run` cannot miss the wake-up between its test and its
            // wait.
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

    void Add(const std::shared_ptr<ContextState>& state) {
        std::lock_guard lock(mutex_);
        // The state's address in the key keeps apart contexts with equal deadlines. Only a new
        // earliest deadline has to shorten the wait of `Run`.
        const auto added = pending_.emplace(std::pair(*state->deadline, state.get()), state).first;
        if (added == pending_.begin()) {
            changed_.notify_one();
        }
    }

    void Remove(ContextState& state) {
        std::lock_guard lock(mutex_);
        // Erasing a missing key does nothing, which covers entries that `Run` has taken out and
        // inherited deadlines that were not added.
        pending_.erase({*state.deadline, &state});
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (pending_.empty()) {
                changed_.wait(lock);
            } else if (const TimePoint next = pending_.begin()->first.first; Clock::now() < next) {
                changed_.wait_until(lock, next);
            } else {
                const auto due = pending_.extract(pending_.begin());
                // The context ends without this mutex held, as its callbacks could otherwise not
                // add or remove a deadline. `due` keeps the state alive meanwhile.
                lock.unlock();
                due.mapped()->End(Ending::DeadlineExceeded);
                lock.lock();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<TimePoint, ContextState*>, std::shared_ptr<ContextState>> pending_;
    bool stopping_ = false;
    // Declared last, so that the members that `Run` uses exist before the thread starts.
    std::thread thread_{[this] { Run(); }};
};

}  // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    // Takes over the old registration and drops it on return.
    Subscription previous(std::move(*this));
    state_ = std::move(other.state_);
    callback_ = other.callback_;
    return *this;
}

Subscription::~Subscription() {
    if (state_) {
        std::list<std::function<void()>> removed;  // destroyed outside the lock
        // Waits for an `End` in progress, so once this returns the callback is neither running nor
        // able to run.
        std::lock_guard lock(state_->mutex);
        removed.splice(removed.end(), state_->callbacks, callback_);
    }
}

bool Context::Done() const {
    return state_ && state_->Current() != Ending::None;
}

Error Context::Err() const {
    return state_ && state_->Current() == Ending::DeadlineExceeded ? Error::DeadlineExceeded() : Error::Canceled();
}

Result<void> Context::Check() const {
    if (Done()) {
        return Fail(Err());
    }
    return {};
}

std::optional<TimePoint> Context::Deadline() const {
    return state_ ? state_->deadline : std::nullopt;
}

Result<void> Context::Sleep(Duration duration) const {
    // The scope ends at the time-out or with this context. Checking this context afterwards tells
    // the two apart, so a full sleep succeeds.
    CancelScope(*this, duration).context().Wait();
    return Check();
}

void Context::Wait() const {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::ignore = Condition().Wait(*this, lock, [] { return false; });
}

Subscription Context::OnDone(std::function<void()> wake) const {
    Subscription subscription;
    if (!state_) {
        return subscription;
    }
    std::lock_guard lock(state_->mutex);
    if (state_->ending != Ending::None) {
        // Too late to register: the callback runs at once on the calling thread, and the empty
        // subscription has nothing to undo.
        wake();
    } else {
        subscription.callback_ = state_->callbacks.insert(state_->callbacks.end(), std::move(wake));
        subscription.state_ = state_;
    }
    return subscription;
}

void Canceler::Cancel() const {
    if (state_) {
        state_->End(Ending::Canceled);
    }
}

CancelScope::CancelScope(const Context& parent) : CancelScope(parent, std::nullopt) {}

CancelScope::CancelScope(const Context& parent, Duration timeout) : CancelScope(parent, Clock::now() + timeout) {}

CancelScope::CancelScope(const Context& parent, TimePoint deadline) : CancelScope(parent, std::optional(deadline)) {}

CancelScope::CancelScope(const Context& parent, std::optional<TimePoint> deadline)
    : context_(std::make_shared<ContextState>()) {
    const auto inherited = parent.Deadline();
    // A scope of 10 s under a parent with 5 s left takes the parent's deadline and needs no timer
    // entry, as the parent's end reaches it.
    const bool endsFirst = deadline && (!inherited || *deadline < *inherited);
    context_.state_->deadline = endsFirst ? deadline : inherited;
    if (endsFirst) {
        DeadlineTimer::Instance().Add(context_.state_);
    }
    EndWith(parent);
}

CancelScope::CancelScope(CancelScope&& other) noexcept = default;

CancelScope& CancelScope::operator=(CancelScope&& other) noexcept {
    CancelScope previous(std::move(*this));
    context_ = std::move(other.context_);
    parents_ = std::move(other.parents_);
    return *this;
}

CancelScope::~CancelScope() {
    Cancel();
    // The timer shares ownership of the state, which would otherwise live on until its deadline.
    if (context_.Deadline()) {
        DeadlineTimer::Instance().Remove(*context_.state_);
    }
}

void CancelScope::Cancel() const {
    canceler().Cancel();
}

void CancelScope::EndWith(const Context& other) {
    if (other.state_) {
        // The parent is captured as a plain pointer, as a shared one would make its state own
        // itself through its callback list. `ending` is set before callbacks run, so the child
        // gets the parent's cause.
        parents_.push_back(
            other.OnDone([child = context_.state_, parent = other.state_.get()] { child->End(parent->ending); }));
    }
}

}  // namespace tovrel::inline base
