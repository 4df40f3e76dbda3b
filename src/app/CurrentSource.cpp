/*
 * Orders competing opens by their place and swaps the source under the main lock.
 */
#include "app/CurrentSource.h"

#include <utility>

namespace tovrel::app {

CurrentSource::Open CurrentSource::BeginOpenLocked(const MainLock&, std::uint64_t place) {
    // If place 4 has begun, a late place 3 gets a context that is already canceled, and 4 goes on
    // undisturbed.
    if (place < connection_) {
        const CancelScope stale;
        stale.Cancel();
        return {place, stale.context()};
    }
    connection_ = place;
    openCancel_ = CancelScope();
    return {place, openCancel_.context()};
}

void CurrentSource::replaceSourceOwnerLocked(const MainLock&, SourceOwner source) {
    // The task's closure owns the previous source, which therefore outlives this call and the
    // caller's lock.
    releases_.Spawn([previous = std::exchange(source_, std::move(source))] {});
}

}  // namespace tovrel::app
