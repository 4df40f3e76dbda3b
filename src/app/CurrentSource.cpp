#include "app/CurrentSource.h"

#include <utility>

namespace tovrel::app {

CurrentSource::Open CurrentSource::BeginOpenLocked(const MainLock&) {
    openCancel_ = CancelScope();
    return {++connection_, openCancel_.context()};
}

void CurrentSource::replaceSourceOwnerLocked(const MainLock&, SourceOwner source) {
    releases_.Spawn([previous = std::exchange(source_, std::move(source))] {});
}

}  // namespace tovrel::app
