#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "base/Result.h"

namespace tovrel::inline base {

struct ContextState;

/// Keeps a callback of `Context::OnDone` registered. Once it is destroyed, the callback is not running and never will.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

private:
    friend class Context;

    std::shared_ptr<ContextState> state_;
    std::list<std::function<void()>>::iterator callback_;
};

/// Tells an operation when to give up. Contexts form a tree: one ends when its `CancelScope` is cancelled, its deadline
/// passes or its parent ends. A cheap handle, safe on any thread; the default context never ends.
class Context {
public:
    Context() = default;

    bool Done() const;
    /// Why the context ended: "context canceled" or "context deadline exceeded". Only meaningful once `Done`.
    Error Err() const;
    /// Fails with `Err` once the context has ended: `TRY(context.Check());`
    Result<void> Check() const;
    std::optional<TimePoint> Deadline() const;

    /// Waits that long, or fails as soon as the context ends.
    Result<void> Sleep(Duration duration) const;
    /// Waits until the context ends.
    void Wait() const;

    /// Calls `wake` once when the context ends, at once if it has. Contexts are cancelled under all kinds of locks, so
    /// `wake` may only wake someone (`Condition::NotifyAll`, `shutdown`, `kill`); it must not lock, wait or
    /// unsubscribe.
    Subscription OnDone(std::function<void()> wake) const;

private:
    friend class CancelScope;

    explicit Context(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}

    std::shared_ptr<ContextState> state_;
};

/// The right to cancel a scope that lives elsewhere, such as on the stack of a running task. The default does nothing.
class Canceler {
public:
    Canceler() = default;

    void Cancel() const;

private:
    friend class CancelScope;

    explicit Canceler(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}

    std::shared_ptr<ContextState> state_;
};

/// Owns a context, and cancels it at the latest when destroyed or assigned to. `Cancel` is safe on any thread, under
/// any lock, and more than once.
class CancelScope {
public:
    explicit CancelScope(const Context& parent = {});
    CancelScope(const Context& parent, Duration timeout);
    CancelScope(const Context& parent, TimePoint deadline);
    CancelScope(CancelScope&& other) noexcept;
    CancelScope& operator=(CancelScope&& other) noexcept;
    ~CancelScope();

    const Context& context() const { return context_; }
    Canceler canceler() const { return Canceler(context_.state_); }

    void Cancel() const;
    /// Ends this scope also when `other` ends.
    void EndWith(const Context& other);

private:
    CancelScope(const Context& parent, std::optional<TimePoint> deadline);

    Context context_;
    std::vector<Subscription> parents_;
};

}  // namespace tovrel::inline base
