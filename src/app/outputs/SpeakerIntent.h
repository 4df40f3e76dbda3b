#pragma once

#include <cstdint>
#include <mutex>

#include "base/Condition.h"

namespace tovrel::app {

/// Where the user wants a speaker to be. Only the latest gesture counts, so scrubbing costs the speaker one seek.
/// The main thread records gestures without waiting, and a `SpeakerSync` follows them. Thread-safe.
class SpeakerIntent {
public:
    struct Snapshot {
        /// The number of the latest gesture; 0 before the first.
        std::uint64_t sequence = 0;
        bool pending = false;
        bool seek = false;
        double position = 0;
        bool paused = false;
        TimePoint updated;
    };

    /// A sequence of 0 means the next one, and one that is not newer is dropped. A pending seek survives a pause.
    void queueSeek(std::uint64_t sequence, double position, bool paused);
    void queuePause(std::uint64_t sequence, bool paused);

    Snapshot transportSnapshot() const;
    bool movedOn(std::uint64_t sequence) const { return transportSnapshot().sequence != sequence; }
    /// The intent once a seek has stood for `quiet`; at once when none is asked for.
    Result<Snapshot> waitTransportQuiet(const Context& context, Duration quiet);
    /// Has the next gesture cancel the work for that one, or does so now when it has come already.
    void cancelWhenMovedOn(std::uint64_t sequence, Canceler work);

    /// Marks that gesture as reached. False when a newer one has come.
    bool complete(std::uint64_t sequence);
    /// Gives up on everything pending, and returns the latest sequence.
    std::uint64_t drop();

private:
    bool acceptLocked(std::uint64_t sequence, bool paused);
    void clearLocked();

    mutable std::mutex mutex_;
    Condition changed_;
    Snapshot latest_;
    Canceler prepareCancel_;
};

}  // namespace tovrel::app
