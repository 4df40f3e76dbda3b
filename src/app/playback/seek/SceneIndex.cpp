/*
 * Keeps scanned ranges and found cuts in ascending order, which both lookups rely on. `add`
 * restores that order after each scan and merges what overlaps, so scans may come in any order and
 * cover the same stretch twice.
 */
#include "app/playback/seek/SceneIndex.h"

#include <algorithm>

#include "base/JsonReader.h"

namespace tovrel::app {

namespace {

// All in seconds.
constexpr double kTolerance = 0.001;
constexpr double kSameCut = 0.2;
constexpr double kForwardMargin = 0.25;
/// Long enough for a second press to get past the cut that the first one jumped to.
constexpr double kBackwardMargin = 2;

}  // namespace

// Walks the ranges and extends `reached` as long as they join up. With 0 to 10 and 10.0005 to 20,
// the span from 5 to 18 is covered, as the gap is within the tolerance.
bool SceneIndex::covers(double from, double to) const {
    double reached = from;
    for (const SceneRange& range : ranges) {
        // Later ranges start later still, so none of them can close this gap.
        if (range.start > reached + kTolerance) {
            return false;
        }
        reached = std::max(reached, range.end);
        if (reached >= to - kTolerance) {
            return true;
        }
    }
    return false;
}

void SceneIndex::add(const std::vector<double>& found, SceneRange scanned) {
    ranges.push_back(scanned);
    std::ranges::sort(ranges, {}, &SceneRange::start);
    // `ranges` is emptied and refilled while the loop runs over its old content. Adding 8 to 20 to
    // 0 to 10 leaves 0 to 20; the larger end is kept because a range may lie wholly inside the one
    // before.
    for (const SceneRange& range : std::exchange(ranges, {})) {
        if (!ranges.empty() && range.start <= ranges.back().end + kTolerance) {
            ranges.back().end = std::max(ranges.back().end, range.end);
        } else {
            ranges.push_back(range);
        }
    }

    cuts.insert(cuts.end(), found.begin(), found.end());
    std::ranges::sort(cuts);
    // Measured from the last cut kept: of 10, 10.15 and 10.3, the second is dropped and the third
    // stays.
    for (const double cut : std::exchange(cuts, {})) {
        if (cuts.empty() || cut - cuts.back() > kSameCut) {
            cuts.push_back(cut);
        }
    }
}

// From 100 with cuts at 97, 98.5, 100.2 and 104, forward gives 104 and back gives 97; the two
// between are too near. Forward takes the first match, while back goes on to the last one.
std::optional<double> SceneIndex::NearestCut(SceneRange window, double position, int direction) const {
    std::optional<double> latestBefore;
    for (const double cut : cuts) {
        if (cut < window.start || cut > window.end) {
            continue;
        }
        if (direction > 0 && cut > position + kForwardMargin) {
            return cut;
        }
        if (direction < 0 && cut <= position - kBackwardMargin) {
            latestBefore = cut;
        }
    }
    return latestBefore;
}

json::Value ToJson(const SceneRange& range) {
    return json::Object{{"Start", range.start}, {"End", range.end}};
}

Result<void> FromJson(const json::Value& value, SceneRange& range) {
    return json::Reader(value).Read("Start", range.start).Read("End", range.end).Finish();
}

// The names must match those that `FromJson` reads, or a written index no longer reads back.
json::Value ToJson(const SceneIndex& index) {
    return json::Object{{"Ranges", index.ranges}, {"Cuts", index.cuts}};
}

Result<void> FromJson(const json::Value& value, SceneIndex& index) {
    return json::Reader(value).Read("Ranges", index.ranges).Read("Cuts", index.cuts).Finish();
}

}  // namespace tovrel::app
