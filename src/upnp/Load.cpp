#include "upnp/Load.h"

#include <cmath>

#include <fmt/core.h>

#include "base/Xml.h"
#include "upnp/Time.h"

namespace tovrel::upnp {

namespace {

constexpr double kPositionTolerance = 1;
constexpr int kSeekAttempts = 3;
constexpr Duration kRestoreStopLimit = 2s;
constexpr Duration kRestoreMuteLimit = 4s;

bool IsPaused(const State& state) {
    return state.transport == TransportState::PausedPlayback;
}

Result<void> SetTrack(const Context& context, const Renderer& renderer, const std::string& url,
                      const std::string& metadata) {
    return renderer.Action(context, "SetAVTransportURI", {{"CurrentURI", url}, {"CurrentURIMetaData", metadata}});
}

Result<void> StopTrack(const Context& context, const Renderer& renderer) {
    TRY(renderer.Stop(context));
    const CancelScope patience(context, renderer.limits().loadStop);
    auto stopped = renderer.WaitState(patience.context(), &State::IsIdle);
    if (!stopped && patience.context().Done() && !context.Done()) {
        // Some renderers acknowledge a stop and play on until the track is taken away.
        TRY(SetTrack(context, renderer, "", ""));
        stopped = renderer.WaitState(context, &State::IsIdle);
    }
    TRY(stopped);
    return {};
}

/// A stopped renderer may go on reporting the position of its previous track, so the track has to be ours too.
auto HasArrived(const Playback& playback) {
    return [&playback](const State& state) {
        return !state.HasOtherTrackThan(playback.url) &&
               std::abs(state.position - playback.position) < kPositionTolerance;
    };
}

/// Seeks in a paused track. A renderer that is still opening it may acknowledge a seek and drop it.
Result<void> SeekOpenTrack(const Context& context, const Renderer& renderer, const Playback& playback) {
    const auto arrived = HasArrived(playback);
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
        TRY(renderer.Seek(context, playback.position));
        TRY_ASSIGN(const State state, renderer.WaitState(context, arrived, renderer.limits().seekEffect));
        if (arrived(state) || !IsPaused(state)) {
            break;
        }
    }
    TRY(renderer.WaitState(context, arrived));
    return {};
}

/// Some renderers go on reporting where the previous track stood for a while after they have begun to play a new one.
Result<void> StartPlaying(const Context& context, const Renderer& renderer, const Playback& playback) {
    const TimePoint started = Clock::now();
    TRY(renderer.Play(context));
    TRY(renderer.WaitState(context, [&](const State& state) {
        const double furthest = playback.position + ToSeconds(Clock::now() - started) + kPositionTolerance;
        return state.IsPlaying() && (state.duration > 0 || state.position > 0) &&
               !state.HasOtherTrackThan(playback.url) && state.position < furthest;
    }));
    return {};
}

/// Plays until the renderer has really opened the track; a seek before that is lost. A duration shows it only when
/// none is left over from the previous track. Otherwise the position has to be seen moving off the start.
Result<void> OpenTrack(const Context& context, const Renderer& renderer) {
    TRY_ASSIGN(const State before, renderer.State(context));
    const TimePoint started = Clock::now();
    TRY(renderer.Play(context));
    TRY(renderer.WaitState(context, [](const State& state) { return state.IsPlaying() && state.duration > 0; }));
    if (before.duration > 0) {
        const auto underWay = [started](const State& state) {
            return state.position > 0 && state.position < ToSeconds(Clock::now() - started) + kPositionTolerance;
        };
        TRY(renderer.WaitState(context, underWay, renderer.limits().trackOpen));
    }
    return {};
}

Result<void> OpenTrackAndSeek(const Context& context, const Renderer& renderer, const Playback& playback) {
    TRY(OpenTrack(context, renderer));
    TRY(renderer.Pause(context));
    TRY(renderer.WaitState(context, IsPaused));
    if (const auto sought = SeekOpenTrack(context, renderer, playback); !sought) {
        if (playback.position >= kStartTolerance || !IsSeekFault(sought.error())) {
            return sought;
        }
        // A stopped track stands at its start too, which is where a load without a position leaves it.
        TRY(renderer.Stop(context));
        TRY(renderer.WaitState(context, &State::IsIdle));
        return {};
    }
    if (!playback.paused) {
        return StartPlaying(context, renderer, playback);
    }
    TRY(renderer.WaitState(context, IsPaused));
    return {};
}

Result<void> RestoreMute(const Renderer& renderer, bool muted, Result<void> outcome) {
    if (!outcome) {
        // Otherwise the start of the track would be heard when the sound comes back.
        std::ignore = renderer.Stop(CancelScope({}, kRestoreStopLimit).context());
    }
    const auto restored = renderer.SetMuted(CancelScope({}, kRestoreMuteLimit).context(), muted);
    if (restored) {
        return outcome;
    }
    const Error error = restored.error().Wrap("could not restore speaker mute: ");
    return Fail(outcome ? error : Error(outcome.error().text() + "\n" + error.text(), outcome.error()));
}

Result<void> StartMuted(const Context& context, const Renderer& renderer, const Playback& playback) {
    const auto wasMuted = renderer.Muted(context);
    if (!wasMuted) {
        return Fail(wasMuted.error().Wrap("speaker must load audio before seeking, but cannot mute safely: "));
    }
    // A request that was given up on may still have muted the speaker, so that is undone too.
    const auto muted = renderer.SetMuted(context, true);
    if (!muted && muted.error().As<Fault>()) {
        return muted;
    }
    return RestoreMute(renderer, *wasMuted, muted ? OpenTrackAndSeek(context, renderer, playback) : muted);
}

}  // namespace

std::string Metadata(const std::string& title, const std::string& url, const std::string& mime, double duration) {
    return fmt::format(R"(<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" )"
                       R"(xmlns:dc="http://purl.org/dc/elements/1.1/" )"
                       R"(xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">)"
                       R"(<item id="0" parentID="-1" restricted="1"><dc:title>{}</dc:title>)"
                       R"(<upnp:class>object.item.audioItem.musicTrack</upnp:class>)"
                       R"(<res protocolInfo="http-get:*:{}:*" duration="{}">{}</res></item></DIDL-Lite>)",
                       xml::Escape(title), xml::Escape(mime), Time(duration), xml::Escape(url));
}

Result<void> Load(const Context& parent, const Renderer& renderer, const Playback& playback) {
    const CancelScope load(parent, renderer.limits().load);
    const Context& context = load.context();

    TRY(StopTrack(context, renderer));
    TRY(SetTrack(context, renderer, playback.url,
                 Metadata(playback.title, playback.url, playback.contentType, playback.duration)));
    const bool seeks = playback.position >= kStartTolerance;
    if (seeks) {
        if (const auto sought = renderer.Seek(context, playback.position); !sought) {
            return IsSeekRefusal(sought.error()) ? StartMuted(context, renderer, playback) : sought;
        }
    }
    if (seeks || playback.paused) {
        // gmediarender needs this check and the muted start after it: while it is stopped it acknowledges a seek and
        // drops it, and it goes on naming its previous track and position until it plays the new one.
        const auto arrived = HasArrived(playback);
        const auto takenUp = [&](const State& state) {
            return arrived(state) && !(seeks && state.IsIdleWithoutTrack());
        };
        TRY_ASSIGN(const State state, renderer.WaitState(context, takenUp, renderer.limits().seekEffect));
        if (!takenUp(state) && state.IsIdle() && renderer.Muted(context)) {
            return StartMuted(context, renderer, playback);
        }
        if (!arrived(state) && seeks) {
            TRY(renderer.WaitState(context, arrived));
        }
    }
    return playback.paused ? Result<void>() : StartPlaying(context, renderer, playback);
}

}  // namespace tovrel::upnp
