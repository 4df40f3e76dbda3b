/*
 * Polls every 300 ms until the player has enough buffer and no search runs, then hands out a scope
 * that ends with the caller's context or with the next search.
 */
#include "app/playback/seek/PreparationGate.h"

#include <algorithm>

namespace tovrel::app {

namespace {

constexpr double kWantedBufferSeconds = 8;
constexpr auto kRecheckInterval = 300ms;

}  // namespace

Result<CancelScope> PreparationGate::preparationContext(const Context& context) {
    while (true) {
        if (!PlayerIsShortOfBuffer()) {
            std::lock_guard lock(mutex_);
            if (!betweenSearches_.context().Done()) {
                CancelScope scope(context);
                scope.EndWith(betweenSearches_.context());
                return scope;
            }
        }
        TRY(context.Sleep(kRecheckInterval));
    }
}

void PreparationGate::SetSearching(bool searching) {
    std::lock_guard lock(mutex_);
    if (searching) {
        betweenSearches_.Cancel();
    } else {
        // A cancelled scope stays cancelled, so the end of a search needs a new one.
        betweenSearches_ = CancelScope();
    }
}

bool PreparationGate::PlayerIsShortOfBuffer() const {
    const auto [position, duration] = session_.state();
    // At 95 of 100 s, 4 are wanted, so while playing a `bufferBits` of 3500 is short; in the last
    // second none are wanted.
    const double wanted = std::clamp(duration - position - 1, 0.0, kWantedBufferSeconds);
    return load_.playing && static_cast<double>(load_.bufferBits) / 1000 < wanted;
}

}  // namespace tovrel::app
