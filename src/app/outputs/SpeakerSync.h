#pragma once

#include "app/outputs/SpeakerIntent.h"
#include "app/outputs/SpeakerTrack.h"
#include "upnp/Renderer.h"

namespace tovrel::app {

/// One pass that brings a speaker to the user's intent, starting over whenever the intent changes on the way.
/// It borrows everything that it is given, and is used once.
class SpeakerSync {
public:
    struct Outcome {
        /// The gesture that was reached, or the latest one when the pass failed. A failed intent is not retried.
        std::uint64_t sequence = 0;
        Result<upnp::State> state;
    };

    SpeakerSync(const upnp::Renderer& renderer, SpeakerAbilities abilities, const SpeakerTrack& track,
                const std::string& title, SpeakerIntent& intent, const SpeakerTiming& timing)
        : renderer_(renderer), abilities_(abilities), track_(track), title_(title), intent_(intent), timing_(timing) {}

    Outcome syncTransport(const Context& context);

private:
    Result<std::uint64_t> follow(const Context& context);
    Result<void> holdStill(const Context& context, const SpeakerIntent::Snapshot& wanted);
    Result<void> moveTo(const Context& context, const SpeakerIntent::Snapshot& wanted);

    Result<void> pause(const Context& context);
    Result<void> play(const Context& context);
    Result<void> seek(const Context& context, double target);
    Result<void> reloadAt(const Context& context, double target);
    Result<void> waitFor(const Context& context, const std::function<bool(const upnp::State&)>& holds);

    const upnp::Renderer& renderer_;
    const SpeakerAbilities abilities_;
    const SpeakerTrack& track_;
    const std::string& title_;
    SpeakerIntent& intent_;
    const SpeakerTiming& timing_;
    /// The last that the speaker said.
    upnp::State state_;
};

}  // namespace tovrel::app
