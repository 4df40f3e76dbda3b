/*
 * Walks from a position in one direction, window by window, until a scene cut turns up or the file
 * ends. A request cancels the search before it and spawns a task, which reports its progress and
 * result as session events carrying the query number. Windows that the cached index already covers
 * are answered from it; the others are scanned and added to it. The mutex guards the serial and
 * the canceler, not the scan itself.
 */
#include "app/playback/seek/SceneSearch.h"

#include <algorithm>
#include <cmath>

#include "app/playback/seek/SceneIndex.h"
#include "app/playback/seek/SceneScan.h"
#include "base/FileSystem.h"
#include "base/JsonReader.h"

namespace tovrel::app {

namespace {

/// Half of a capture's budget, which leaves room for a stretch above the file's average rate.
constexpr double kStepBytes = 32 * kMiB;

// In seconds.
constexpr double kShortestStep = 1;
constexpr double kLongestStep = 20;
constexpr double kShortestWindow = 0.01;
/// A cut at a window's very start shows only against the frames before it.
constexpr double kLeadIn = 0.5;
constexpr double kStartOfFile = 0.25;

// Gives the length whose bytes come to about 32 MiB at the average rate: 40 GiB over 7200 s gives
// 5.625 s, while 4 GiB over 7200 s gives 56.25 s, cut to 20.
double StepSeconds(std::int64_t size, double duration) {
    if (size <= 0 || duration <= 0) {
        return kLongestStep;
    }
    return std::clamp(kStepBytes * duration / static_cast<double>(size), kShortestStep, kLongestStep);
}

}  // namespace

void SceneSearch::requestScene(int direction, std::uint64_t query, double position) {
    std::lock_guard lock(mutex_);
    // Query numbers must rise: a repeated or late one is dropped before it can cancel the newer
    // search.
    if (query <= sceneSerial_) {
        return;
    }
    sceneCancel_.Cancel();
    CancelScope scope(tasks_.context());
    sceneCancel_ = scope.canceler();
    sceneSerial_ = query;
    gate_.SetSearching(true);
    tasks_.Spawn([=, this, scope = std::move(scope)] {
        Search(scope.context(), direction, query, position);
        std::lock_guard finishing(mutex_);
        // A superseded search ends after its successor has set the flag, so only the latest may
        // clear it. After `cancelScene` the serial is unchanged, and the canceled task still
        // clears it.
        if (sceneSerial_ == query) {
            gate_.SetSearching(false);
        }
    });
}

void SceneSearch::cancelScene() {
    std::lock_guard lock(mutex_);
    sceneCancel_.Cancel();
}

void SceneSearch::Search(const Context& context, int direction, std::uint64_t query, double position) {
    const auto status = [&](std::string_view text) {
        services_.session.event("scene-status", {{"text", text}, {"query", query}});
    };
    status(direction < 0 ? "Finding previous scene…" : "Finding next scene…");
    const auto found = findScene(context, direction, position);
    if (context.Done()) {
        return;
    }
    // A failed result means that the search broke off; a successful but empty one, that it reached
    // the end without a cut.
    if (!found) {
        status("Could not finish scene detection; try again when more video is buffered");
    } else if (const std::optional<double> time = *found) {
        services_.session.event("scene-seek", {{"time", *time}, {"query", query}});
    } else {
        status("No scene change found in that direction");
    }
}

Result<std::optional<double>> SceneSearch::findScene(const Context& context, int direction, double position) const {
    if (!std::isfinite(position)) {
        return std::optional<double>();
    }
    const stream::File& file = services_.session.file();
    const double duration = std::max(services_.session.state().duration, 0.0);
    const double step = StepSeconds(file.entry.size, duration);
    const std::string indexPath = services_.CachePath("seeks", "scenes-v1-" + file.key + ".json");
    SceneIndex index = json::Decode<SceneIndex>(ReadFile(indexPath).value_or("")).value_or(SceneIndex());

    position = std::clamp(position, 0.0, duration);
    for (double edge = position;;) {
        TRY(context.Check());
        const double nextEdge = std::clamp(edge + step * direction, 0.0, duration);
        const SceneRange window{std::min(edge, nextEdge), std::max(edge, nextEdge)};
        // At either end of the file the clamp leaves a window of no length, which ends the loop.
        if (window.end - window.start < kShortestWindow) {
            break;
        }
        const auto known = index.NearestCut(window, position, direction);
        // A known cut counts only if everything between it and the position has been scanned,
        // since a nearer one could hide in a gap.
        if (known && index.covers(std::min(position, *known), std::max(position, *known))) {
            return known;
        }
        if (!index.covers(window.start, window.end)) {
            const double from = std::max(0.0, window.start - kLeadIn);
            TRY_ASSIGN(const auto cuts, scanScenes(context, services_, from, window.end - from));
            index.add(cuts, window);
            // Saved after each window, so a search canceled later keeps what it has scanned.
            services_.WriteCache(indexPath, json::Encode(index), ".scenes-");
        }
        if (const auto cut = index.NearestCut(window, position, direction)) {
            return cut;
        }
        edge = nextEdge;
    }
    // Going back, the start of the file serves as the last cut, unless the position is already
    // within 0.25 s of it.
    return direction < 0 && position > kStartOfFile ? std::optional(0.0) : std::nullopt;
}

}  // namespace tovrel::app
