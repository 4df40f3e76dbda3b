#include "app/browse/PlaybackGate.h"

namespace tovrel::app {

namespace {

/// The player reports its buffer no more often than this.
constexpr Duration kStep = 500ms;

}  // namespace

Result<void> WaitForBuffer(const Context& context, const PlaybackLoad& load) {
    while (load.ShortOfBuffer()) {
        TRY(context.Sleep(kStep));
    }
    return context.Check();
}

Result<void> WaitForBufferAndSeeks(const Context& context, const PlaybackLoad& load) {
    while (load.ShortOfBuffer() || load.seekBusy > 0) {
        TRY(context.Sleep(kStep));
    }
    return context.Check();
}

}  // namespace tovrel::app
