#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "app/playback/seek/PreparationGate.h"
#include "app/playback/seek/SeekServices.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// Finds the previous or next scene change, scanning only what the file's index does not know yet. One search runs at a
/// time, and previews stand back for it. Thread-safe; only the destructor waits.
class SceneSearch {
public:
    SceneSearch(const SeekServices& services, PreparationGate& gate)
        : services_(services), gate_(gate), tasks_(services.session.context()) {}

    /// Supersedes the running search, and answers with `scene-status` and `scene-seek`. `direction` is +1 or -1.
    void requestScene(int direction, std::uint64_t query, double position);
    /// Abandons the running search without a word.
    void cancelScene();

private:
    void Search(const Context& context, int direction, std::uint64_t query, double position);
    /// Empty when there is no cut in that direction.
    Result<std::optional<double>> findScene(const Context& context, int direction, double position) const;

    const SeekServices& services_;
    PreparationGate& gate_;
    std::mutex mutex_;
    std::uint64_t sceneSerial_ = 0;
    Canceler sceneCancel_;
    TaskGroup tasks_;
};

}  // namespace tovrel::app
