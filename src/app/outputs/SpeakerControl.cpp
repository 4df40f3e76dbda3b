/*
 * Drives one speaker from a single loop and reports its state through hooks. Other tasks leave
 * work under mutex_: seeks and pauses go to intent_ with a wake flag, other requests to a bounded
 * queue. Each step does one thing: a queued command, else a transport change, else a poll. The
 * loaded track, position, pause state and volume belong to the loop's task and need no lock.
 * controlMu_ is held while the speaker is being changed.
 */
#include "app/outputs/SpeakerControl.h"

#include "app/outputs/SpeakerSync.h"
#include "upnp/Load.h"

namespace tovrel::app {

namespace {

using upnp::TransportState;

constexpr std::size_t kCommandLimit = 32;
// Failures in a row: a successful poll or load sets the count back to 0.
constexpr int kFailedPollLimit = 3;
constexpr int kPollsPerVolumeRead = 5;

}  // namespace

bool SpeakerControl::offer(std::uint64_t query, SpeakerTrack track, SpeakerAbilities abilities) {
    std::lock_guard lock(mutex_);
    // An older query cannot displace a newer one, while the same query may be offered again.
    if (query < prepared_.query) {
        return false;
    }
    prepared_ = {query, std::move(track), abilities};
    return true;
}

void SpeakerControl::handle(const Request& request) {
    if (hasEnded()) {
        return;
    }
    if (request.action == "upnp-seek") {
        intent_.queueSeek(request.sequence, request.position, !request.playing);
        // The intent is noted before the flag is raised, and the loop clears the flag before it
        // reads the intent. A change that arrives in between therefore causes another round
        // instead of being lost.
        wakeTransport();
    } else if (request.action == "upnp-pause") {
        intent_.queuePause(request.sequence, request.enabled);
        wakeTransport();
    } else if (!enqueue(request)) {
        hooks_.emit("upnp-control-error", {{"text", "Speaker is busy. Try the control again."}});
    }
}

void SpeakerControl::run(const Context& context) {
    nextPoll_ = Clock::now() + timing_.pollPeriod;
    Result<void> outcome;
    while (outcome && !context.Done()) {
        outcome = step(context);
    }
    {
        std::lock_guard lock(mutex_);
        // Set together with the clearing, under one lock, so that no command can enter the queue
        // afterwards.
        ended_ = true;
        commands_.clear();
    }
    // The loop stops on a failure or when the context ends. With the context still alive, outcome
    // must hold an error.
    if (!context.Done()) {
        hooks_.emit("upnp-failed", {{"text", outcome.error().text()}});
    }
    // The event goes out first, since a silent speaker may use up the whole farewell time.
    stopOwnTrack();
}

bool SpeakerControl::hasEnded() {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool SpeakerControl::enqueue(const Request& command) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return true;  // nobody would take it, so it is not even busy
    }
    if (commands_.size() >= kCommandLimit) {
        return false;
    }
    commands_.push_back(command);
    work_.NotifyAll();
    return true;
}

void SpeakerControl::wakeTransport() {
    std::lock_guard lock(mutex_);
    transportWake_ = true;
    work_.NotifyAll();
}

SpeakerControl::Prepared SpeakerControl::prepared() {
    std::lock_guard lock(mutex_);
    return prepared_;
}

Result<void> SpeakerControl::step(const Context& context) {
    // The wait ends with the next poll's time, which is the normal case, so its result is ignored.
    // The check that follows looks at the outer context and tells a real end from a due poll.
    const CancelScope untilPoll(context, nextPoll_);
    std::unique_lock lock(mutex_);
    std::ignore = work_.Wait(untilPoll.context(), lock, [this] { return !commands_.empty() || transportWake_; });
    TRY(context.Check());

    if (!commands_.empty()) {
        const Request command = std::move(commands_.front());
        commands_.pop_front();
        // Released before the speaker is contacted, so that handle never waits for the network.
        lock.unlock();
        if (command.action == "upnp-load") {
            return load(context, command);
        }
        // An unknown action is dropped without ending the connection.
        return command.action == "upnp-volume" ? changeVolume(context, command.index) : Result<void>();
    }
    const bool woken = std::exchange(transportWake_, false);
    lock.unlock();
    if (woken) {
        return syncTransport(context);
    }
    nextPoll_ = Clock::now() + timing_.pollPeriod;
    return poll(context);
}

Result<void> SpeakerControl::load(const Context& context, const Request& command) {
    if (!command.text.empty()) {
        title_ = command.text;
    }
    const Prepared next = prepared();
    // Another track has been offered since this load was sent, or none has yet. The load is
    // skipped quietly.
    if (!next.track || next.query != command.query) {
        return {};
    }
    const auto outcome = loadTrack(context, *next.track, command.position, !command.playing);
    // With a track already loaded, a failure leads back to that track. Without one, the error ends
    // the connection.
    if (!outcome && loaded_) {
        return recoverFromReplacement(context, command.query, outcome.error());
    }
    // Even a load that failed may have started the track, which then has to be stopped.
    loaded_ = next.track;
    TRY(outcome);

    position_ = command.position;
    paused_ = !command.playing;
    const auto volume = renderer_.Volume(context);
    // A readable volume of 35 is kept as 35. An UnreadableVolume error gives 0, and other errors
    // give -1.
    volume_ = volume ? *volume : volume.error().As<upnp::UnreadableVolume>() ? 0 : -1;
    failedPolls_ = 0;
    reportState();
    hooks_.emit("upnp-playing", {{"query", command.query}, {"replace", command.replace}});
    // A seek or pause that came before there was a track used up its wake flag without effect.
    // Raising the flag again lets the next round apply it.
    wakeTransport();
    return {};
}

Result<void> SpeakerControl::recoverFromReplacement(const Context& context, std::uint64_t query, const Error& error) {
    // loaded_ is still the old track here, and it resumes from the last known position and pause
    // state. The new query is discarded either way, but the connection ends only if the old track
    // cannot be loaded again.
    const auto reloaded = loadTrack(context, *loaded_, position_, paused_);
    hooks_.discard(query);
    if (!reloaded) {
        return Fail("Speaker stopped responding while changing audio. Returning to this Mac.");
    }
    hooks_.emit("upnp-replacement-failed", {{"text", error.text()}});
    return {};
}

Result<void> SpeakerControl::changeVolume(const Context& context, std::int64_t volume) {
    std::unique_lock control(controlMu_);
    const auto changed = renderer_.SetVolume(context, volume);
    control.unlock();
    // Checked before the result, so that a call cut off by the connection's end is not shown as a
    // refused volume. A real refusal is reported and the connection goes on.
    TRY(context.Check());
    if (changed) {
        volume_ = volume;
        reportState();
    } else {
        hooks_.emit("upnp-control-error", {{"text", changed.error().text()}});
    }
    return {};
}

Result<void> SpeakerControl::syncTransport(const Context& context) {
    if (!loaded_ || !intent_.transportSnapshot().pending) {
        return {};
    }
    std::unique_lock control(controlMu_);
    auto [sequence, state] =
        SpeakerSync(renderer_, prepared().abilities, *loaded_, title_, intent_, timing_).syncTransport(context);
    control.unlock();

    // Kept even when the synchronization failed, so the reports below carry the number of the
    // control they answer.
    sequence_ = sequence;
    if (!state) {
        const Error error = state.error().Wrap("Could not synchronize the speaker: ");
        // Asks the speaker itself before giving up. If it answers and has no other track, just the
        // control failed: the error is shown and the actual state reported. Otherwise the
        // connection ends.
        state = renderer_.State(context);
        if (!state || state->HasOtherTrackThan(loaded_->url)) {
            return Fail("Speaker is unavailable. Returning to this Mac.");
        }
        hooks_.emit("upnp-control-error", {{"sequence", sequence_}, {"text", error.text()}});
    }
    paused_ = !state->IsPlaying();
    position_ = state->position;
    reportState();
    return {};
}

Result<void> SpeakerControl::poll(const Context& context) {
    if (!loaded_) {
        return {};
    }
    const auto state = renderer_.State(context);
    if (!state) {
        // The first and second failures pass silently, and the third in a row ends the connection.
        if (++failedPolls_ >= kFailedPollLimit) {
            return Fail("Lost connection to the network speaker. Returning to this Mac.");
        }
        return {};
    }
    if (state->HasOtherTrackThan(loaded_->url)) {
        // Forgetting the track keeps stopOwnTrack from contacting a speaker that now plays
        // something else.
        loaded_.reset();
        return Fail("The speaker switched to another source. Returning to this Mac.");
    }

    const bool transitioning = state->transport == TransportState::Transitioning;
    // position_ still comes from the previous update, as a stopped speaker may already report 0.
    // Last seen at 199.5 of 200 seconds, a stop counts as the end if the window is at least 0.5; a
    // stop further from the end counts as a pause. The end then sets paused_, so the next poll
    // does not report it again.
    const bool ended =
        state->transport == TransportState::Stopped && !paused_ && position_ >= loaded_->duration - kEndWindow;
    if (ended) {
        position_ = loaded_->duration;
    } else if (!transitioning) {
        // While the speaker is transitioning, the old position stays and the track does not count
        // as paused.
        position_ = state->position;
    }
    paused_ = !state->IsPlaying() && !transitioning;
    failedPolls_ = 0;
    // The volume is read on successful polls 5, 10, 15 and so on. If that fails, the last value
    // stays.
    if (++successfulPolls_ % kPollsPerVolumeRead == 0) {
        volume_ = renderer_.Volume(context).value_or(volume_);
    }
    reportState(ended);
    return {};
}

Result<void> SpeakerControl::loadTrack(const Context& context, const SpeakerTrack& track, double position,
                                       bool paused) {
    std::lock_guard control(controlMu_);
    // Waiting for the mutex can take long. If the connection ended meanwhile, nothing must be sent
    // to the speaker.
    TRY(context.Check());
    // A position below the tolerance counts as the beginning, so a speaker that cannot seek still
    // plays from there.
    if (position >= upnp::kStartTolerance && !prepared().abilities.seek) {
        return Fail("this speaker does not support seeking; start the audio at the beginning");
    }
    return upnp::Load(context, renderer_,
                      {.url = track.url,
                       .title = title_,
                       .contentType = track.contentType,
                       .duration = track.duration,
                       .position = position,
                       .paused = paused});
}

void SpeakerControl::stopOwnTrack() {
    if (!loaded_) {
        return;
    }
    std::lock_guard control(controlMu_);
    // Needs a scope of its own, because the context of run may already have ended. Its time limit
    // bounds the goodbye.
    const CancelScope farewell({}, timing_.farewell);
    const auto state = renderer_.State(farewell.context());
    // Stops the speaker only while it still has this connection's track. The mutex is held until
    // the speaker is idle or time runs out, so others that share it do not start in the middle of
    // the stop.
    if (state && state->uri == loaded_->url && renderer_.Stop(farewell.context())) {
        std::ignore = renderer_.WaitState(farewell.context(), &upnp::State::IsIdle);
    }
}

void SpeakerControl::reportState(bool ended) const {
    // Without a loaded track the duration is 0. The sequence tells which seek or pause the
    // reported state already reflects.
    hooks_.emit("upnp-state", {{"position", position_},
                               {"duration", loaded_ ? loaded_->duration : 0},
                               {"paused", paused_},
                               {"ended", ended},
                               {"volume", volume_},
                               {"sequence", sequence_}});
}

}  // namespace tovrel::app
