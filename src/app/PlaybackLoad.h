#pragma once

#include <atomic>
#include <cstdint>

namespace tovrel::app {

/// Tells background work whether playback needs the network and the disk. Read and written without a lock.
struct PlaybackLoad {
    static constexpr std::int64_t kComfortableBuffer = 10'000;

    bool ShortOfBuffer() const { return playing && bufferBits < kComfortableBuffer; }

    std::atomic<bool> playing = false;
    /// The player's buffered time, in milliseconds.
    std::atomic<std::int64_t> bufferBits = 0;
    /// How many seek previews are being prepared.
    std::atomic<int> seekBusy = 0;
    /// A torrent's file is being made ready for the player. Written under the main lock.
    std::atomic<bool> preparing = false;
};

}  // namespace tovrel::app
