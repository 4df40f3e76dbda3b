/*
 * Collects rows and visibility reports cheaply, and hands out one video at a time to the workers.
 * Add and Prioritize store their input in changes_ under mutex_. Next holds turn_, swaps those
 * notes out and applies them to pending_ and done_, which the turn alone protects.
 */
#include "app/browse/ThumbQueue.h"

#include <algorithm>
#include <utility>

#include "base/Text.h"

namespace tovrel::app {

namespace {

/// Workers can be paused for as long as a film lasts. Of what was visible meanwhile, only the latest still matters.
constexpr std::size_t kMostReports = 8;

}  // namespace

void ThumbQueue::Add(Rows rows) {
    std::lock_guard lock(mutex_);
    changes_.added.push_back(std::move(rows));
    changed_.NotifyAll();
}

void ThumbQueue::Prioritize(std::vector<std::string> paths) {
    if (paths.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (changes_.prioritized.size() == kMostReports) {
        changes_.prioritized.erase(changes_.prioritized.begin());
    }
    // Nobody is woken, because a new order gives a waiting worker no video.
    changes_.prioritized.push_back(std::move(paths));
}

std::optional<remote::Entry> ThumbQueue::Next(const Context& context) {
    const auto turn = turn_.Acquire(context);
    if (!turn) {
        return std::nullopt;
    }
    // Added rows may hold just folders or videos queued before. Then pending_ stays empty and the
    // worker waits again.
    do {
        const auto changes = TakeChanges(context, pending_.empty());
        if (!changes) {
            return std::nullopt;
        }
        Apply(*changes);
    } while (pending_.empty());

    remote::Entry next = std::move(pending_.front());
    pending_.pop_front();
    return next;
}

Result<ThumbQueue::Changes> ThumbQueue::TakeChanges(const Context& context, bool wait) {
    std::unique_lock lock(mutex_);
    TRY(changed_.Wait(context, lock, [&] { return !wait || !changes_.added.empty(); }));
    return std::exchange(changes_, {});
}

void ThumbQueue::Apply(const Changes& changes) {
    for (const Rows& rows : changes.added) {
        for (const remote::Entry& row : rows) {
            // The insertion comes last, so folders and other files leave no mark. A path stays in
            // done_ after its video is taken, and is not queued twice.
            if (row.video && !row.dir && done_.insert(row.path).second) {
                pending_.push_back(row);
            }
        }
    }
    for (const std::vector<std::string>& paths : changes.prioritized) {
        const std::unordered_set<std::string_view> visible(paths.begin(), paths.end());
        // Reports apply from old to new, so the latest ends up in front. With a, b, c, d waiting,
        // {c} gives c, a, b, d, and then {d, b} gives b, d, c, a.
        std::ranges::stable_partition(pending_, [&](const remote::Entry& row) {
            return IsValidUtf8(row.path) ? visible.contains(row.path) : visible.contains(ToValidUtf8(row.path));
        });
    }
}

}  // namespace tovrel::app
