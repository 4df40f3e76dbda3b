#pragma once

#include <optional>
#include <vector>

#include "base/Json.h"

namespace tovrel::app {

/// In seconds.
struct SceneRange {
    double start = 0;
    double end = 0;
};

/// Which parts of one file have been scanned for scene changes, and the changes found there.
struct SceneIndex {
    bool covers(double from, double to) const;
    void add(const std::vector<double>& found, SceneRange scanned);

    /// The cut inside the window to which a search from `position` jumps, going forward (+1) or back (-1).
    std::optional<double> NearestCut(SceneRange window, double position, int direction) const;

    /// Ascending and apart.
    std::vector<SceneRange> ranges;
    /// Ascending.
    std::vector<double> cuts;
};

json::Value ToJson(const SceneRange& range);
Result<void> FromJson(const json::Value& value, SceneRange& range);
json::Value ToJson(const SceneIndex& index);
Result<void> FromJson(const json::Value& value, SceneIndex& index);

}  // namespace tovrel::app
