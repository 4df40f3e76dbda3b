#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "app/Request.h"
#include "app/outputs/SpeakerIntent.h"
#include "app/outputs/SpeakerTrack.h"
#include "upnp/Renderer.h"

namespace tovrel::app {

/// Plays prepared tracks on one speaker. `run` is the only task that talks to it: it loads, changes the volume, follows
/// the user's gestures, polls, and reports it all as `upnp-*` events. The other methods are thread-safe and never wait
/// for the speaker.
class SpeakerControl {
public:
    struct Hooks {
        std::function<void(std::string_view type, json::Object fields)> emit;
        /// The replacement that was prepared for that query could not be loaded.
        std::function<void(std::uint64_t query)> discard;
    };

    /// `controlMu` is held for whatever changes a speaker. All connections share it, so that the end of one and the
    /// first load of the next never interleave.
    SpeakerControl(const upnp::Renderer& renderer, std::mutex& controlMu, Hooks hooks, SpeakerTiming timing = {})
        : renderer_(renderer), controlMu_(controlMu), hooks_(std::move(hooks)), timing_(timing) {}

    /// Makes this the track that an `upnp-load` with that query loads. False when a later one has been offered.
    bool offer(std::uint64_t query, SpeakerTrack track, SpeakerAbilities abilities);
    /// Takes `upnp-seek`, `upnp-pause`, `upnp-load` and `upnp-volume`, and nothing once `run` has returned.
    void handle(const Request& request);

    /// Returns when the context ends or after `upnp-failed`, having stopped the speaker if it still has our track.
    void run(const Context& context);

private:
    struct Prepared {
        std::uint64_t query = 0;
        std::optional<SpeakerTrack> track;
        SpeakerAbilities abilities;
    };

    bool hasEnded();
    bool enqueue(const Request& command);
    void wakeTransport();
    Prepared prepared();

    // These run on the task of `run`, and an error from one ends the connection.
    Result<void> step(const Context& context);
    Result<void> load(const Context& context, const Request& command);
    Result<void> recoverFromReplacement(const Context& context, std::uint64_t query, const Error& error);
    Result<void> changeVolume(const Context& context, std::int64_t volume);
    Result<void> syncTransport(const Context& context);
    Result<void> poll(const Context& context);

    Result<void> loadTrack(const Context& context, const SpeakerTrack& track, double position, bool paused);
    void stopOwnTrack();
    void reportState(bool ended = false) const;

    const upnp::Renderer& renderer_;
    std::mutex& controlMu_;
    const Hooks hooks_;
    const SpeakerTiming timing_;
    SpeakerIntent intent_;

    std::mutex mutex_;
    Condition work_;
    std::deque<Request> commands_;
    bool transportWake_ = false;
    Prepared prepared_;
    /// `run` has returned, or is about to.
    bool ended_ = false;

    // Known to the task of `run` alone.
    std::string title_ = "Tovrel";
    std::optional<SpeakerTrack> loaded_;
    double position_ = 0;
    bool paused_ = true;
    /// Negative while it is unknown.
    std::int64_t volume_ = -1;
    /// The last gesture that was acknowledged.
    std::uint64_t sequence_ = 0;
    TimePoint nextPoll_;
    std::uint64_t successfulPolls_ = 0;
    int failedPolls_ = 0;
};

}  // namespace tovrel::app
