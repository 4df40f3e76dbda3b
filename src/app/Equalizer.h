#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "app/Events.h"
#include "app/Request.h"
#include "base/Strand.h"
#include "equalizer/Settings.h"

namespace tovrel::app {

/// The equalizer settings in effect, with their autosave. Actions are handled in order on a worker, and the newest
/// `query` wins. Thread-safe.
class Equalizer {
public:
    static constexpr Duration kAutosaveDelay = 400ms;

    /// Starts from the autosave file in `home`, when there is a good one.
    Equalizer(const Events& events, const std::string& home, Duration autosaveDelay = kAutosaveDelay);

    /// Takes any "equalizer-" action and never waits for the worker.
    void enqueueEqualizer(Request request);
    /// Handles the actions that still wait, and saves what has not been saved. Later actions are dropped.
    void closeEqualizer();

private:
    using Lock = std::unique_lock<std::mutex>;

    Request TakeWaiting();
    Result<void> handleEqualizer(const Request& request);
    Result<void> PreviewLocked(const Lock& lock, const equalizer::Settings& settings) const;
    void SavePreset(const std::string& path, const equalizer::Settings& settings) const;
    void LoadPreset(const std::string& path, std::uint64_t query);

    void emitEqualizerLocked(const Lock& lock) const;
    void scheduleEqualizerSaveLocked(const Lock& lock);
    Result<void> AutosaveLocked(const Lock& lock);

    const Events& events_;
    const std::string path_;
    const Duration autosaveDelay_;

    /// Never held together with `mu_`.
    std::mutex queueMu_;
    std::deque<Request> queue_;
    bool closing_ = false;

    std::mutex mu_;
    equalizer::Settings settings_{.enabled = true};
    std::uint64_t query_ = 0;
    double rate_ = equalizer::kDefaultSampleRate;
    CancelScope timer_;
    bool dirty_ = false;
    bool closed_ = false;

    Strand autosaves_;
    /// Apart from the worker, so that a slow disk holds up no edit.
    Strand presets_;
    Strand worker_;
};

}  // namespace tovrel::app
