/*
 * Checks how cancellation and deadlines travel from a scope to the contexts derived from it, and
 * that they end the waits built on them. A scope passes its end down to its children but not up,
 * and the first reason stays.
 */
#include "base/Context.h"

#include <atomic>

#include "base/Descriptor.h"
#include "base/Process.h"
#include "base/Queue.h"
#include "base/Semaphore.h"
#include "base/TaskGroup.h"
#include "support/Test.h"

namespace tovrel {
namespace {

TEST(Context, EndsWithItsParentsAndNotTheOtherWayRound) {
    CancelScope parent;
    CancelScope other;
    const CancelScope child(parent.context(), 1h);
    CancelScope linked(parent.context());
    linked.EndWith(other.context());

    other.Cancel();
    EXPECT_TRUE(linked.context().Done());
    EXPECT_FALSE(parent.context().Done());
    EXPECT_FALSE(child.context().Done());

    // Assigning a new scope ends the old one, which takes the child with it. The new scope starts
    // out live and has no tie to the old children.
    parent = CancelScope();
    EXPECT_EQ(ErrorText(child.context().Check()), "context canceled");
    EXPECT_TRUE(CancelScope(child.context()).context().Done());
    EXPECT_FALSE(parent.context().Done());
}

TEST(Context, KeepsTheFirstReasonForEnding) {
    const CancelScope parent({}, 5ms);
    const CancelScope child(parent.context(), 1h);
    // The earlier deadline wins: 5 ms from the parent, not the child's own hour.
    EXPECT_EQ(child.context().Deadline(), parent.context().Deadline());

    child.context().Wait();
    // The deadline has already passed, so this cancel comes too late to change the reason.
    child.Cancel();
    EXPECT_EQ(child.context().Err().text(), "context deadline exceeded");
    EXPECT_TRUE(child.context().Err().Wrap("open: ").Is(ErrorKind::DeadlineExceeded));
    EXPECT_FALSE(child.context().Err().Is(ErrorKind::Canceled));
}

TEST(Context, CallsOnlyLiveSubscriptionsOnce) {
    const CancelScope scope;
    int calls = 0;
    // The subscription is dropped at once and thereby withdrawn, so its 100 is not added.
    std::ignore = scope.context().OnDone([&] { calls += 100; });
    const Subscription early = scope.context().OnDone([&] { ++calls; });
    scope.Cancel();
    scope.Cancel();
    // On a context that has already ended, the call is made right away. Together with the early
    // one that makes 2, as the second Cancel calls nobody.
    const Subscription late = scope.context().OnDone([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(Context, EndsEveryKindOfWaitEvenUnderTheWaitersLock) {
    std::mutex mutex;
    Condition never;
    Semaphore full(0);
    Queue<int> empty;
    const Pipe silent = Must(Pipe::Create());
    std::atomic<int> canceled = 0;
    const std::function<bool(const Context&)> waits[] = {
        [&](const Context& context) { return !context.Sleep(1h); },
        [&](const Context& context) { return !full.Acquire(context); },
        [&](const Context& context) { return !empty.Pop(context); },
        [&](const Context& context) { return !Poll(context, silent.reader.get(), POLLIN); },
        [&](const Context& context) {
            return !Must(Process::Start({{"sleep", "3600"}})).Wait(context);
        },
        [&](const Context& context) {
            std::unique_lock lock(mutex);
            return !never.Wait(context, lock, [] { return false; });
        },
    };

    // A cancel may come before a wait has begun or in the middle of it. Many rounds make both
    // likely.
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        TaskGroup tasks;
        for (const auto& wait : waits) {
            tasks.Spawn([&] { canceled += wait(tasks.context()); });
        }
        // Cancel runs while the condition's own mutex is held, so it must not wait for that mutex.
        // The lock is declared after the group and therefore released first, which lets the waiter
        // take the mutex again and finish.
        std::lock_guard lock(mutex);
        tasks.Cancel();
    }
    EXPECT_EQ(canceled, kRounds * std::ssize(waits));
}

}  // namespace
}  // namespace tovrel
