/*
 * Turns playback controls into posted actions and keeps a local estimate of what the speaker is
 * doing, corrected by its reports. prepareURL makes the output active, startAt posts the load, and
 * receive takes the answers; pause and seek do nothing before activation or after the end. Pause
 * and seek carry a rising sequence number, so that older reports can't undo them. Both the user's
 * return and a failure go through finish, which takes effect once.
 */
#include "native/outputs/TovrelSpeakerOutput.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

#include "native/widgets/Frames.h"

namespace tovrel::native {

namespace {

/// A position is carried forward by the clock by at most this much beyond the last report.
constexpr double kLongestExtrapolation = 2;
/// A seek lands this far before the end at the latest.
constexpr double kEndMargin = 0.1;
// Must match the popover's height in the header, since the frames below are placed from its bottom
// edge.
constexpr int kPopoverHeight = 150;

}  // namespace

TovrelSpeakerOutput::TovrelSpeakerOutput(NowPlaying& nowPlaying)
    : nowPlaying_(nowPlaying),
      outputID_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      positionSampleTime_(Clock::now()) {
    message.setWordWrap(true);
    message.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message.setGeometry(frameFromBottom(kPopoverHeight, 16, 85, 308, 50));
    volumeLabel.setGeometry(frameFromBottom(kPopoverHeight, 16, 53, 110, 20));
    volume.setRange(0, 100);
    volume.setStep(1);
    volume.setValue(0);
    // Stays disabled until a report brings a level of zero or more.
    volume.setEnabled(false);
    volume.setGeometry(frameFromBottom(kPopoverHeight, 130, 50, 194, 25));
    back.setGeometry(frameFromBottom(kPopoverHeight, 198, 12, 126, 28));
    connect(&volume, &Slider::finished, this, &TovrelSpeakerOutput::volumeChanged);
    connect(&back, &Button::clicked, this, [this] { stopReturningToLocal(true); });
}

TovrelSpeakerOutput::~TovrelSpeakerOutput() = default;

// Estimates the position between reports. With 40 reported 1.5 seconds ago it gives 41.5, and
// after 5 seconds without news it holds at 42. It stands still while paused or waiting, and
// doesn't pass the duration.
double TovrelSpeakerOutput::position() const {
    if (!active_ || paused_ || waitingForBuffer_) {
        return position_;
    }
    const double since = std::chrono::duration<double>(Clock::now() - positionSampleTime_).count();
    return std::min(position_ + std::clamp(since, 0.0, kLongestExtrapolation), duration_);
}

// Value and sample time change together; a new position with an old time would be carried too far
// forward.
void TovrelSpeakerOutput::setPosition(double seconds) {
    position_ = seconds;
    positionSampleTime_ = Clock::now();
}

void TovrelSpeakerOutput::showFrom(QWidget& anchor) {
    if (!stopped_) {
        popover.showFrom(anchor);
    }
}

// The URL is unused, as the speaker is loaded through actions. State is set before the callbacks,
// because they may call back into this output. The duration is provisional until a report replaces
// it.
void TovrelSpeakerOutput::prepareURL(const QUrl&) {
    if (stopped_) {
        return;
    }
    ready_ = true;
    active_ = true;
    duration_ = presentationDuration_;
    waitingForBuffer_ = true;
    activity_ = std::make_unique<SuspendInhibitor>("Streaming to a network speaker");
    if (callbacks.onReady) {
        callbacks.onReady();
    }
    if (callbacks.onConnect) {
        callbacks.onConnect();
    }
}

// The load carries no sequence number and sets no pending control, so a state report alone doesn't
// end this wait; upnp-playing does.
void TovrelSpeakerOutput::startAt(double seconds, bool paused) {
    setPosition(seconds);
    paused_ = paused;
    waitingForBuffer_ = true;
    post({{"action", "upnp-load"},
          {"position", seconds},
          {"playing", !paused},
          {"replace", replacementSeeking_},
          {"text", mediaTitle_.isNull() ? QString("Audio") : mediaTitle_}});
}

void TovrelSpeakerOutput::replacePresentation(const QJsonObject&) {
    // Set first, because startAt copies the flag into the action's "replace" key.
    replacementSeeking_ = true;
    startAt(position(), paused_);
}

void TovrelSpeakerOutput::receive(const Event& event) {
    if (stopped_) {
        return;
    }
    const QString type = event.type();
    if (type == "upnp-state") {
        const qint64 level = event.integer("volume");
        volume.setEnabled(level >= 0);
        // A report arriving while the user drags must not pull the handle away.
        if (level >= 0 && !volume.tracking()) {
            volume.setValue(static_cast<double>(level));
        }
        // After a third control only reports numbered 3 or higher count; one numbered 2 still
        // describes the speaker before that control. The volume above is taken either way.
        if (static_cast<quint64>(event.integer("sequence")) >= controlSequence_) {
            setPosition(event.number("position"));
            duration_ = event.number("duration");
            paused_ = event.flag("paused");
            ended_ = event.flag("ended");
            if (std::exchange(pendingControl_, false)) {
                waitingForBuffer_ = false;
            }
            publish();
        }
    } else if (type == "upnp-playing") {
        // Playing has begun, but a control that no report has answered yet keeps the output
        // waiting.
        waitingForBuffer_ = pendingControl_;
        message.setText(QString("Playing on %1").arg(displayName_));
        popover.hide();
        beginCommands();
        publish();
        // The flag is cleared before the callback, so a later upnp-playing doesn't announce the
        // same replacement again.
        if (std::exchange(replacementSeeking_, false) && callbacks.onReplacementApplied) {
            callbacks.onReplacementApplied();
        }
    } else if (type == "upnp-replacement-failed") {
        waitingForBuffer_ = pendingControl_;
        replacementSeeking_ = false;
        if (callbacks.onReplacementFailed) {
            callbacks.onReplacementFailed(event.text("text"));
        }
    } else if (type == "upnp-failed") {
        fail(event.text("text"));
    }
}

void TovrelSpeakerOutput::setPlaybackPaused(bool paused) {
    if (stopped_ || !active_) {
        return;
    }
    // Resuming after the end restarts from zero. This posts a seek and then the pause action, and
    // only reports that know of the second are accepted.
    if (!paused && ended_) {
        seekTo(0);
    }
    // Stores the estimate before the pause state changes. With 40 reported 1.2 seconds ago,
    // pausing holds 41.2 instead of jumping back to 40; on resuming, the fresh time keeps the
    // paused span from being counted.
    setPosition(position());
    paused_ = paused;
    pendingControl_ = true;
    waitingForBuffer_ = true;
    post({{"action", "upnp-pause"}, {"enabled", paused}, {"sequence", static_cast<qint64>(++controlSequence_)}});
    publish();
}

void TovrelSpeakerOutput::seekTo(double seconds) {
    if (stopped_ || !active_ || !std::isfinite(seconds)) {
        return;
    }
    // With a duration of 200, a seek to 500 lands at 199.9. The inner maximum keeps the upper
    // bound from falling below zero when the duration is unknown or tiny.
    const double target = std::clamp(seconds, 0.0, std::max(0.0, duration_ - kEndMargin));
    setPosition(target);
    ended_ = false;
    pendingControl_ = true;
    waitingForBuffer_ = true;
    post({{"action", "upnp-seek"},
          {"position", target},
          {"playing", !paused_},
          {"sequence", static_cast<qint64>(++controlSequence_)}});
    publish();
}

// Carries no sequence number, so a volume change doesn't cause position reports to be ignored.
void TovrelSpeakerOutput::volumeChanged() {
    post({{"action", "upnp-volume"}, {"index", static_cast<int>(std::lround(volume.value()))}});
}

void TovrelSpeakerOutput::post(QJsonObject action) {
    if (send) {
        send(action);
    }
}

void TovrelSpeakerOutput::publish() {
    if (!active_ || stopped_) {
        return;
    }
    nowPlaying_.publish({.title = mediaTitle_.isNull() ? QString("Audio") : mediaTitle_,
                         .elapsed = position(),
                         .duration = duration_,
                         .rate = paused_ ? 0.0 : 1.0,
                         .liveStream = false,
                         .mediaType = NowPlayingInfo::MediaType::Audio,
                         .state = ended_    ? NowPlayingInfo::State::Stopped
                                  : paused_ ? NowPlayingInfo::State::Paused
                                            : NowPlayingInfo::State::Playing});
    // Tells finish that there is something to clear from the media controls.
    published_ = true;
}

void TovrelSpeakerOutput::beginCommands() {
    if (std::exchange(commandsBegun_, true)) {
        return;
    }
    nowPlaying_.setCommandHandler([this](RemoteCommand command, double seconds) {
        // Answered at once; the work waits its turn on the main queue, and is nothing once the output has stopped.
        QMetaObject::invokeMethod(
            this,
            [this, command, seconds] {
                switch (command) {
                    case RemoteCommand::Play: setPlaybackPaused(false); break;
                    case RemoteCommand::Pause: setPlaybackPaused(true); break;
                    // Reads the pause state when the queued call runs, so two quick toggles cancel
                    // out.
                    case RemoteCommand::TogglePlayPause: setPlaybackPaused(!paused_); break;
                    case RemoteCommand::ChangePosition: seekTo(seconds); break;
                    // Not one of the commands that a speaker serves.
                    case RemoteCommand::Stop: break;
                }
            },
            Qt::QueuedConnection);
    });
}

// Marks the output stopped before doing anything else, so a nested call returns at once. Activity
// is remembered first because it is cleared here: a failure during preparation reports no return
// to local playback, even though fail asks for one.
void TovrelSpeakerOutput::finish(bool returning, const QString& error) {
    if (stopped_) {
        return;
    }
    const bool wasActive = active_;
    stopped_ = true;
    active_ = false;
    popover.hide();
    activity_.reset();
    if (std::exchange(published_, false)) {
        nowPlaying_.clear();
    } else if (commandsBegun_) {
        nowPlaying_.setCommandHandler({});
    }
    // The callback may let go of this output.
    const auto onStop = callbacks.onStop;
    if (onStop) {
        onStop(returning && wasActive, position_, paused_, error);
    }
}

}  // namespace tovrel::native
