#include "app/outputs/SpeakerSync.h"

#include <algorithm>
#include <cmath>

#include "upnp/Load.h"

namespace tovrel::app {

namespace {

using upnp::TransportState;

/// A seek stays this many seconds short of the end.
constexpr double kEndMargin = 0.1;
constexpr double kSeekTolerance = 0.75;

}  // namespace

SpeakerSync::Outcome SpeakerSync::syncTransport(const Context& context) {
    const auto reached = follow(context);
    return reached ? Outcome{*reached, state_} : Outcome{intent_.drop(), Fail(reached.error())};
}

Result<std::uint64_t> SpeakerSync::follow(const Context& context) {
    TRY_ASSIGN(state_, renderer_.State(context));
    if (state_.HasOtherTrackThan(track_.url)) {
        return Fail("speaker changed to another source");
    }
    while (true) {
        TRY(context.Check());
        TRY(holdStill(context, intent_.transportSnapshot()));
        TRY_ASSIGN(const auto wanted, intent_.waitTransportQuiet(context, timing_.gestureQuiet));

        const auto moved = wanted.seek ? moveTo(context, wanted) : Result<void>();
        if (intent_.movedOn(wanted.sequence)) {
            continue;  // whether the way to an outdated position failed no longer matters
        }
        TRY(moved);
        if (wanted.paused == state_.IsPlaying()) {
            TRY(wanted.paused ? pause(context) : play(context));
        }
        if (intent_.complete(wanted.sequence)) {
            return wanted.sequence;
        }
    }
}

/// Silences the speaker as soon as a gesture begins, long before its target is known.
Result<void> SpeakerSync::holdStill(const Context& context, const SpeakerIntent::Snapshot& wanted) {
    if (wanted.seek && !abilities_.seek) {
        return Fail("this speaker does not support seeking");
    }
    if (!state_.IsPlaying() || !(wanted.seek || wanted.paused)) {
        return {};
    }
    if (!abilities_.pause) {
        return Fail("this speaker does not support pausing for a seek");
    }
    return pause(context);
}

Result<void> SpeakerSync::moveTo(const Context& context, const SpeakerIntent::Snapshot& wanted) {
    const double target = std::clamp(wanted.position, 0.0, std::max(0.0, track_.duration - kEndMargin));
    if (track_.prepareSeek) {
        const CancelScope prebuffer(context);
        intent_.cancelWhenMovedOn(wanted.sequence, prebuffer.canceler());
        TRY(track_.prepareSeek(prebuffer.context(), target));
    }
    return intent_.movedOn(wanted.sequence) ? Result<void>() : seek(context, target);
}

Result<void> SpeakerSync::pause(const Context& context) {
    const CancelScope step(context, timing_.transportStep);
    TRY(renderer_.Pause(step.context()));
    return waitFor(step.context(), [](const upnp::State& state) {
        return state.transport == TransportState::PausedPlayback || state.transport == TransportState::Stopped;
    });
}

Result<void> SpeakerSync::play(const Context& context) {
    // gmediarender forgets its track at the end and refuses to play until it is given the track again. Where that
    // would take a seek that the speaker refuses, it is only asked to play, as any other speaker is.
    if (state_.IsIdleWithoutTrack()) {
        const double from = state_.position < track_.duration - kEndWindow ? state_.position : 0;
        if (abilities_.seek || from < upnp::kStartTolerance) {
            if (const auto reloaded = reloadAt(context, from); !reloaded && !upnp::IsSeekFault(reloaded.error())) {
                return reloaded;
            }
        }
    }
    const CancelScope step(context, timing_.transportStep);
    TRY(renderer_.Play(step.context()));
    return waitFor(step.context(), &upnp::State::IsPlaying);
}

Result<void> SpeakerSync::seek(const Context& context, double target) {
    // Once gmediarender has forgotten its track at the end, it acknowledges a seek and then plays from the start.
    if (state_.IsIdleWithoutTrack()) {
        const auto reloaded = reloadAt(context, target);
        if (reloaded || !upnp::IsSeekFault(reloaded.error())) {
            return reloaded;
        }
    }
    const CancelScope step(context, timing_.transportStep);
    if (const auto sought = renderer_.Seek(step.context(), target); !sought) {
        return upnp::IsSeekRefusal(sought.error()) ? reloadAt(context, target) : sought;
    }
    const auto arrived = [target](const upnp::State& state) {
        return std::abs(state.position - target) <= kSeekTolerance && state.transport != TransportState::Transitioning;
    };
    TRY_ASSIGN(state_, renderer_.WaitState(step.context(), arrived, renderer_.limits().seekEffect));
    if (arrived(state_)) {
        return {};
    }
    // gmediarender acknowledges a seek while it is stopped, and stays where it was.
    return state_.IsIdle() ? reloadAt(context, target) : waitFor(step.context(), arrived);
}

Result<void> SpeakerSync::reloadAt(const Context& context, double target) {
    TRY(upnp::Load(context, renderer_,
                   {.url = track_.url,
                    .title = title_,
                    .contentType = track_.contentType,
                    .duration = track_.duration,
                    .position = target,
                    .paused = true}));
    TRY_ASSIGN(state_, renderer_.State(context));
    return {};
}

Result<void> SpeakerSync::waitFor(const Context& context, const std::function<bool(const upnp::State&)>& holds) {
    TRY(renderer_.WaitState(context, [&](const upnp::State& state) {
        state_ = state;
        return holds(state);
    }));
    return {};
}

}  // namespace tovrel::app
