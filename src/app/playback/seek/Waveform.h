#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/playback/seek/SeekServices.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// Sends the peaks of the minute of sound around a position, from a cache file or by decoding it. Thread-safe; only the
/// destructor waits.
class Waveform {
public:
    explicit Waveform(const SeekServices& services) : services_(services), tasks_(services.session.context()) {}

    /// Costs nothing while the position stays in the window last asked for.
    void requestWaveform(double position);

private:
    Result<void> Deliver(const Context& context, std::int64_t start) const;
    /// From the start of the file when it is `chained`.
    Result<std::string> Decode(const Context& context, std::int64_t start, bool chained) const;
    /// Of songs chained in one file, the length of the chain, which the player learns only as it reaches each song;
    /// empty for any other file. Measured once.
    std::optional<double> ChainLength(const Context& context) const;
    bool ChainMeasured() const;

    const SeekServices& services_;
    std::mutex mutex_;
    /// Whether the window at `waveStart_` is being made or has been sent.
    bool waveStarted_ = false;
    std::int64_t waveStart_ = 0;
    std::uint64_t waveSerial_ = 0;
    TimePoint waveRetry_;
    Canceler waveCancel_;
    mutable std::mutex chainMutex_;
    mutable std::optional<std::optional<double>> chainLength_;
    TaskGroup tasks_;
};

}  // namespace tovrel::app
