#pragma once

#include <mutex>

#include "app/PlaybackLoad.h"
#include "app/playback/SeekSession.h"

namespace tovrel::app {

/// Holds seek previews back while the user waits for something else: the player's buffer, or a scene search.
/// Thread-safe.
class PreparationGate {
public:
    PreparationGate(const SeekSession& session, const PlaybackLoad& load) : session_(session), load_(load) {}

    /// Waits until a preparation may run, and gives its scope, which the next scene search cancels.
    Result<CancelScope> preparationContext(const Context& context);

    void SetSearching(bool searching);

private:
    bool PlayerIsShortOfBuffer() const;

    const SeekSession& session_;
    const PlaybackLoad& load_;
    std::mutex mutex_;
    /// Cancelled while a search runs.
    CancelScope betweenSearches_;
};

}  // namespace tovrel::app
