#pragma once

#include <cstdint>

#include "app/browse/BrowserMedia.h"

namespace tovrel::app {

/// The two ends of a video, which hold what a player reads first: the headers, the first seconds and the index.
struct PreloadPlan {
    bool operator==(const PreloadPlan&) const = default;

    std::int64_t headEnd = 0;
    /// The file's size when the head is all of it.
    std::int64_t tailStart = 0;
    /// What it takes of a view's budget, in bytes.
    std::int64_t cost = 0;
};

PreloadPlan PlanPreload(std::int64_t size);

/// A worker of the browser: fetches the ends of the queue's videos into the store until the view's budget is spent,
/// and yields to playback.
void Preload(const Services& services, const Context& context, ThumbQueue& queue, const BrowserMedia::View& view);

}  // namespace tovrel::app
