#pragma once

#include "app/PlaybackLoad.h"
#include "base/Context.h"

// Where background work yields to playback. Both waits fail only when the context has ended.
namespace tovrel::app {

/// Waits while the player is short of buffer.
Result<void> WaitForBuffer(const Context& context, const PlaybackLoad& load);
/// Waits also while seek previews are being prepared, which need the media slots.
Result<void> WaitForBufferAndSeeks(const Context& context, const PlaybackLoad& load);

}  // namespace tovrel::app
