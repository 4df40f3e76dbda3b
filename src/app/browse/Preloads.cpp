/*
 * Fetches the start and the end of queued videos into the store. Preload takes entries one by one,
 * pausing while the player is short of buffer, and lets PlanPreload size each. It ends with the
 * context, or when the planned bytes exceed the view's budget.
 */
#include "app/browse/Preloads.h"

#include <algorithm>

#include "app/browse/PlaybackGate.h"
#include "base/Number.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr std::int64_t kHead = 4 * kMiB;
constexpr std::int64_t kTail = 1 * kMiB;
constexpr std::int64_t kViewBudget = 128 * kMiB;
constexpr Duration kFileTimeout = 30s;

void FetchEnds(stream::Store& store, const Context& context, const stream::File& file, const PreloadPlan& plan) {
    // One limit covers both ends, so a slow head leaves less time for the tail.
    const CancelScope limit(context, kFileTimeout);
    std::ignore = store.Prefetch(limit.context(), file, 0, plan.headEnd);
    if (plan.tailStart < file.entry.size) {
        std::ignore = store.Prefetch(limit.context(), file, plan.tailStart, file.entry.size);
    }
}

}  // namespace

PreloadPlan PlanPreload(std::int64_t size) {
    if (size <= kHead) {
        const std::int64_t whole = std::max<std::int64_t>(size, 0);
        return {.headEnd = whole, .tailStart = whole, .cost = whole};
    }
    // The tail never reaches into the head: for a file of 4.5 MiB it starts at 4 MiB, not at 3.5.
    const std::int64_t tailStart = std::max(size - kTail, kHead);
    // The cost counts the tail from the start of its first block, not from its first byte.
    const std::int64_t firstTailBlock = tailStart - tailStart % stream::kBlockSize;
    return {.headEnd = kHead, .tailStart = tailStart, .cost = kHead + (size - firstTailBlock)};
}

void Preload(const Services& services, const Context& context, ThumbQueue& queue, const BrowserMedia::View& view) {
    std::int64_t spent = 0;
    while (WaitForBuffer(context, services.load)) {
        const auto entry = queue.Next(context);
        // Playback may have begun while the queue was empty.
        if (!entry || !WaitForBuffer(context, services.load)) {
            return;
        }
        const PreloadPlan plan = PlanPreload(entry->size);
        spent += plan.cost;
        // At 5 MiB each, 25 videos make 125 MiB and the 26th would make 130, so the worker ends
        // there without trying smaller ones.
        if (spent > kViewBudget) {
            return;
        }
        FetchEnds(services.store, context, services.store.Register(view.source.fs(), *entry), plan);
    }
}

}  // namespace tovrel::app
