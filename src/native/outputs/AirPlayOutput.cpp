/*
 * Plays a presentation on an AirPlay receiver, from the popover where the receiver is chosen to
 * the return to local playback. prepareURL() loads the stream; after that the players' change
 * signals lead through queueUpdate() to update(), which decides about readiness, hand-over, seeks
 * and deadlines. activate() marks the hand-over, and the end goes through finishReturning(), which
 * sets stopped_ so that later events are ignored. serial_ and seekSerial_ grow when the
 * presentation or the seek changes, so a queued callback can tell that it is outdated. Callbacks
 * such as onReady and onStop inform the owner.
 */
#include "native/outputs/AirPlayOutput.h"

#include "native/Log.h"
#include "native/desktop/Fetch.h"
#include "native/desktop/SuspendInhibitor.h"
#include "native/widgets/Background.h"
#include "native/widgets/Frames.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tovrel::native {

namespace {

// Time limits in seconds. They end up in deadline_, a moment on the clock of now() that update()
// compares; 0 there means no limit. Each stage sets its own: the first word from the preparation,
// each further word, loading, and the user's choice.
constexpr double kFirstAnswer = 35;
constexpr double kProgressPatience = 120;
constexpr double kReadiness = 30;
constexpr double kChoice = 90;
/// For the chosen receiver to take over once its list has closed.
constexpr double kTakeOver = 15;
constexpr double kSeekLanding = 0.5;
constexpr double kSeekRetry = 0.25;
constexpr int kSeekAttempts = 3;
constexpr double kReplacementPatience = 35;
// How long the route may be missing after a replacement before that counts as a lost receiver.
constexpr double kRouteGrace = 10;
constexpr int kFrameFetchSeconds = 22;
const char* const kChooseReceiver = "Choose an AirPlay device on the same network. Your Mac keeps playback buffered.";

/// For the AirPlay equalizer self-test, which reads them.
void traceReplacement(const QString& line) {
    if (qEnvironmentVariableIsSet("TOVREL_SMOKE_AIRPLAY_EQ")) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
}

}  // namespace

AirPlayOutput::AirPlayOutput(NowPlaying& nowPlaying)
    : nowPlaying_(nowPlaying),
      popover_({330, 164}),
      title_("AirPlay", theme::font(15, QFont::Bold), theme::brightText(), &popover_),
      message_("Checking compatibility…", theme::font(12), theme::brightText(), &popover_),
      spinner_(&popover_),
      picker_(&popover_),
      stopButton_("Cancel", &popover_) {
    deadline_ = now() + kFirstAnswer;
    placeFromBottom(title_, 16, 127, 298, 24);
    message_.setWordWrap(true);
    message_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeFromBottom(message_, 16, 74, 298, 45);
    spinner_.setRange(0, 0);
    spinner_.setTextVisible(false);
    placeFromBottom(spinner_, 18, 35, 20, 20);
    placeFromBottom(picker_, 16, 22, 170, 40);
    picker_.hide();
    placeFromBottom(stopButton_, 193, 26, 121, 32);
    connect(&picker_, &RoutePicker::willBeginPresentingRoutes, this, [this] {
        if (!stopped_) {
            selecting_ = true;
            deadline_ = now() + kChoice;
            logRoute("picker opened");
        }
    });
    connect(&picker_, &RoutePicker::didEndPresentingRoutes, this, [this] {
        if (stopped_) {
            return;
        }
        selecting_ = false;
        if (active_) {
            popover_.hide();
        } else {
            deadline_ = now() + kTakeOver;
        }
        logRoute("picker closed");
    });
    connect(&picker_, &RoutePicker::chosen, this, [this](const Receiver& receiver) {
        // A choice counts only between readiness and hand-over. Clearing sentAgain_ lets
        // awaitPackaging() send the finished stream to this receiver too. NaN is passed when the
        // owner supplies no position.
        if (!stopped_ && ready_ && !active_) {
            if (player_.receiverReadsLive()) {
                spinner_.hide();
                setMessage(kChooseReceiver);
            }
            sentAgain_ = false;
            player_.playOn(receiver, handOverPosition ? handOverPosition() : std::nan(""), duration_);
        }
    });
    connect(&stopButton_, &QPushButton::clicked, this, [this] { stopReturningToLocal(true); });
    connect(&popover_, &Popover::closed, this, [this] {
        // Closing the popover before a receiver was chosen ends the output quietly, unless its deadline is near.
        if (stopped_ || active_ || selecting_) {
            return;
        }
        // Once ready, more than 20 s must be left for this to end the output. After the list has
        // closed at most 15 s are, so a receiver that is taking over is not cut off; with
        // deadline_ at 0 the output stays as well.
        if (!ready_ || deadline_ - now() > 20) {
            stopReturningToLocal(false);
        }
    });
    connect(&player_, &AirPlayPlayer::changed, this, &AirPlayOutput::queueUpdate);
    connect(&replacementPlayer_, &StreamPlayer::changed, this, &AirPlayOutput::queueUpdate);
    connect(&player_, &AirPlayPlayer::reachedEnd, this, [this] {
        if (!stopped_) {
            // desiredPaused_ is set too, so a toggle at the end means play, which starts over from
            // 0.
            ended_ = paused_ = desiredPaused_ = true;
            position_ = duration_;
            publishNowPlaying();
        }
    });
}

AirPlayOutput::~AirPlayOutput() = default;

double AirPlayOutput::now() {
    // A steady clock, so that setting the system time moves no deadline.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AirPlayOutput::setMessage(const QString& text) {
    message_.setText(text);
}

void AirPlayOutput::showFrom(const QWidget& anchor) {
    if (!stopped_) {
        popover_.showFrom(anchor);
    }
}

void AirPlayOutput::preparationProgress(const QString& text) {
    // Each message renews the limit, so a slow preparation may last as long as it keeps reporting.
    // After prepareURL() a late message must not replace the text or the shorter limit.
    if (!stopped_ && !prepared_) {
        setMessage(text);
        deadline_ = now() + kProgressPatience;
    }
}

void AirPlayOutput::prepareURL(const QString& url) {
    if (stopped_) {
        return;
    }
    ++serial_;
    prepared_ = true;
    presentationURL_ = url;
    deadline_ = now() + kReadiness;
    // Only the stand-in receiver is heard; otherwise the stream is read here only to learn that it plays.
    player_.setSubtitle(defaultSubtitle_, true);
    if (!player_.load(url, progressive_, testLocalReceiver_)) {
        fail("Could not prepare this file for AirPlay. Check the connection and try again.");
    }
}

// Merges a burst of change signals into one update, run from the event loop rather than inside the
// player's signal, since update() may unload that player.
void AirPlayOutput::queueUpdate() {
    if (updateQueued_ || stopped_) {
        return;
    }
    updateQueued_ = true;
    QTimer::singleShot(0, this, [this, serial = serial_] {
        // Cleared before the serial is checked; otherwise an outdated update would block all later
        // ones.
        updateQueued_ = false;
        if (!stopped_ && serial == serial_) {
            update();
        }
    });
}

void AirPlayOutput::update() {
    if (stopped_) {
        return;
    }
    updateReplacement();
    if (stopped_) {
        return;
    }
    if (player_.status() == StreamPlayer::Status::Failed) {
        fail("AirPlay could not play this file. Check that the receiver is reachable and supports the file.");
        return;
    }
    if (!player_.externalPlaybackError().isEmpty()) {
        // Playback here never stopped: the user may choose another receiver, or cancel.
        logRoute("failed");
        setMessage(player_.takeExternalPlaybackError());
        deadline_ = 0;
        return;
    }
    if (!ready_ && player_.status() == StreamPlayer::Status::ReadyToPlay) {
        // A stream still being produced knows only its length so far: with 60 s produced of a 5400
        // s film, the announced 5400 counts. If no usable length was announced, the player's own
        // is taken.
        const double length = progressive_ || audioOnly_ ? presentationDuration_ : player_.duration();
        const double known = std::isfinite(length) && length > 0 ? length : player_.duration();
        if (!std::isfinite(known) || known <= 0) {
            fail("This file does not provide a seekable duration for AirPlay.");
            return;
        }
        duration_ = known;
        ready_ = true;
        deadline_ = now() + kChoice;
        setMessage(kChooseReceiver);
        spinner_.hide();
        picker_.setVisible(!testLocalReceiver_);
        if (onReady) {
            onReady();
        }
        if (testLocalReceiver_) {
            activate();
            return;
        }
    }
    // Comes before the look at the route: while the packaging is awaited, neither a hand-over nor
    // a timeout happens.
    if (ready_ && !active_ && awaitPackaging()) {
        return;
    }
    const bool route = testLocalReceiver_ || player_.externalPlaybackActive();
    if (ready_ && route && !active_) {
        activate();
    }
    // A lost route sends playback home, except shortly after a replacement, when the receiver may
    // drop out while it loads the new stream.
    if (active_ && !route && now() > routeGrace_) {
        stopReturningToLocal(true);
        return;
    }
    if (active_) {
        // Picks up a seek that waits for its target to be produced or for the pause between two
        // attempts.
        if (waitingForBuffer_ && now() >= seekRetryAt_ && canSeekTo(seekTarget_)) {
            performPreparedSeek();
        }
        if (const double time = player_.currentTime(); !seeking_ && std::isfinite(time) && time >= 0) {
            position_ = std::min(time, duration_);
        }
        // Outside a seek the player's state is the truth, so a pause made at the receiver is taken
        // over. During a seek the player is paused by seekTo(), and copying that would forget that
        // the user wants playback to go on.
        if (!seeking_) {
            paused_ = player_.paused();
            desiredPaused_ = paused_;
        }
        buffered_ = player_.bufferedAhead();
        publishNowPlaying();
        return;
    }
    // A timeout after readiness leaves the output waiting for another choice; clearing the
    // deadline makes it fire once. Before readiness it ends the output.
    if (deadline_ > 0 && now() > deadline_) {
        if (ready_) {
            deadline_ = 0;
            // A receiver that never showed a presentation it can follow plays nothing of ours worth keeping.
            player_.letGoOfReceiver();
            setMessage(
                "No AirPlay connection was established. Choose a device again, or cancel to keep playing on your Mac.");
            logRoute("connection timed out");
        } else {
            fail("AirPlay preparation timed out. Check the connection and try again.");
        }
    }
}

// Returns true as long as update() must wait for the stream to be complete. That concerns only a
// receiver that player_ reports as reading live; it gets the stream once more when the playlist is
// finished, and sentAgain_ keeps that to one time per choice.
bool AirPlayOutput::awaitPackaging() {
    if (!player_.receiverReadsLive() || sentAgain_) {
        return false;
    }
    if (!packaging_) {
        packaging_ = std::make_unique<PackagingWatch>(presentationURL_);
        connect(packaging_.get(), &PackagingWatch::changed, this, &AirPlayOutput::queueUpdate);
    }
    const PlaylistProgress& progress = packaging_->progress();
    if (progress.complete) {
        sentAgain_ = true;
        spinner_.hide();
        setMessage(kChooseReceiver);
        player_.playAgain(handOverPosition ? handOverPosition() : position_);
        deadline_ = now() + kTakeOver;
        return false;
    }
    // The packaging has its own time limit, and reports its failure; local playback goes on until then.
    deadline_ = 0;
    spinner_.show();
    setMessage(QString::asprintf("Preparing AirPlay — %.0f / %.0f s buffered…", std::min(progress.seconds, duration_),
                                 duration_));
    return true;
}

void AirPlayOutput::activate() {
    if (active_ || stopped_) {
        return;
    }
    // Set before the popover is hidden and onConnect runs: the closing must not end the output,
    // and startAt() called from there does not seek unless active_ is set.
    active_ = true;
    deadline_ = 0;
    packaging_.reset();
    setMessage(audioOnly_
                   ? "Audio follows the output selected below. Choose an AirPlay speaker and keep Tovrel running."
                   : "Playing through AirPlay. Keep Tovrel running to continue streaming.");
    stopButton_.setTitle("Play on Mac");
    // A computer that sleeps mid-film stops the receiver too.
    activity_ = std::make_unique<SuspendInhibitor>("Streaming media over AirPlay");
    // Another receiver is chosen once playback has come back here.
    picker_.hide();
    if (!selecting_) {
        popover_.hide();
    }
    if (onConnect) {
        onConnect();
    }
    publishNowPlaying();
    logRoute("playback handed off");
    // The system's media controls act on the receiver.
    nowPlaying_.setCommandHandler([this](RemoteCommand command, double seconds) {
        switch (command) {
            case RemoteCommand::Play: setPlaybackPaused(false); break;
            case RemoteCommand::Pause:
            case RemoteCommand::Stop: setPlaybackPaused(true); break;
            case RemoteCommand::TogglePlayPause: setPlaybackPaused(!desiredPaused_); break;
            case RemoteCommand::ChangePosition: seekTo(seconds); break;
        }
    });
}

void AirPlayOutput::startAt(double seconds, bool paused) {
    position_ = seconds;
    desiredPaused_ = paused_ = paused;
    seekTo(seconds);
}

bool AirPlayOutput::canSeekTo(double target) const {
    if (!progressive_) {
        return true;
    }
    // What has been produced so far; a target past it is reached by reloading there once it exists.
    const double produced = std::max(player_.duration(), 0.0);
    // Asks for 2 s beyond the target, or up to the end if that is nearer. With 50 s produced of
    // 100, 48 passes because 50 <= 50.1, and 49 waits because 51 is needed; 99 passes once 99.8 s
    // exist.
    return std::min(target + 2, duration_ - 0.1) <= produced + 0.1;
}

void AirPlayOutput::seekTo(double seconds) {
    if (!active_ || stopped_ || !std::isfinite(seconds)) {
        return;
    }
    // Stays 0.05 s short of the end, so 120 in a film of 100 s becomes 99.95 and the seek itself
    // does not reach the end. The inner max keeps the clamp's bounds in order for a shorter
    // duration.
    seekTarget_ = std::clamp(seconds, 0.0, std::max(0.0, duration_ - 0.05));
    ended_ = false;
    seeking_ = true;
    ++seekSerial_;
    position_ = seekTarget_;
    seekAttempts_ = 0;
    seekRetryAt_ = 0;
    player_.pause();
    player_.cancelPendingSeeks();
    // If the target does not exist yet, update() performs the seek later; the new position is
    // published at once either way.
    waitingForBuffer_ = !canSeekTo(seekTarget_);
    publishNowPlaying();
    if (!waitingForBuffer_) {
        performPreparedSeek();
    }
}

void AirPlayOutput::performPreparedSeek() {
    waitingForBuffer_ = false;
    ++seekAttempts_;
    player_.seek(seekTarget_, [this, serial = serial_, seekSerial = seekSerial_](bool finished) {
        // The completion may run inside a later call into the player; the state it touches is checked again.
        QTimer::singleShot(0, this, [this, serial, seekSerial, finished] {
            if (stopped_ || serial != serial_ || seekSerial != seekSerial_) {
                return;
            }
            const double landed = player_.currentTime();
            // The landing is measured, whatever the player reports: for a target of 60, 60.4 is
            // accepted and 60.7 is tried again through update(), 0.25 s later at the earliest.
            // After the third miss the output fails and playback returns.
            if (!finished || !std::isfinite(landed) || std::abs(landed - seekTarget_) > kSeekLanding) {
                player_.pause();
                if (seekAttempts_ < kSeekAttempts) {
                    waitingForBuffer_ = true;
                    seekRetryAt_ = now() + kSeekRetry;
                } else {
                    fail("AirPlay could not resume at the requested playback time. Continuing on this Mac.");
                }
                return;
            }
            position_ = landed;
            seeking_ = false;
            // A replacement counts as applied only when its first seek has landed. The exchange
            // makes the callback run once.
            if (std::exchange(replacementSeeking_, false) && onReplacementApplied) {
                onReplacementApplied();
            }
            if (desiredPaused_) {
                player_.pause();
            } else {
                player_.play();
            }
            update();
            publishNowPlaying();
        });
    });
}

void AirPlayOutput::setPlaybackPaused(bool paused) {
    if (!active_ || stopped_) {
        return;
    }
    // During a seek only the wish to play is recorded; the seek's completion acts on it.
    desiredPaused_ = paused_ = paused;
    if (paused) {
        player_.pause();
    } else if (ended_) {
        seekTo(0);
        return;
    } else if (!seeking_) {
        player_.play();
    }
    publishNowPlaying();
}

void AirPlayOutput::setBufferSeconds(double seconds) {
    player_.setForwardBuffer(seconds);
}

void AirPlayOutput::captureFrame(std::function<void(const QImage&)> done) {
    if (!active_ || stopped_ || !prepared_) {
        done(QImage());
        return;
    }
    // A later capture, a new presentation or the end makes this one deliver nothing.
    auto deliver = [output = QPointer(this), serial = serial_, frame = ++frameSerial_, done](const QImage& image) {
        // The fetch below runs in the application's context and can outlast this object, hence the
        // QPointer, which is tested before the members.
        const bool current = output && !output->stopped_ && output->serial_ == serial && output->frameSerial_ == frame;
        done(current ? image : QImage());
    };
    if (!progressive_) {
        frameGrabber_.grab(presentationURL_, position_, std::move(deliver));
        return;
    }
    // The back end grabs the frames of a stream that it is producing.
    const auto milliseconds = static_cast<qint64>(1000 * std::max(0.0, std::min(position_, duration_ - 0.1)));
    const QString url =
        presentationURL_.left(presentationURL_.lastIndexOf('/') + 1) + QString("frame-%1.jpg").arg(milliseconds);
    runInBackground(
        QCoreApplication::instance(), [url] { return QImage::fromData(fetchBody(url, kFrameFetchSeconds)); },
        std::move(deliver));
}

void AirPlayOutput::fail(const QString& text) {
    logRoute("failed");
    // Asks for a return to local playback, which finishReturning() grants only if playback had
    // left.
    finishReturning(true, text);
}

void AirPlayOutput::logRoute(const char* event) const {
    // This system routes no audio device to a receiver, so the system's audio route and an explicit device never are.
    const auto status = [](StreamPlayer::Status value) { return static_cast<long>(value); };
    // 0 is paused, 1 waiting, 2 playing; a seek counts as waiting although the player is paused
    // then.
    const long transport = seeking_ || waitingForBuffer_ ? 1 : player_.paused() ? 0 : 2;
    const QString& error = player_.externalPlaybackError();
    logLine(
        QString::asprintf("Tovrel AirPlay %s: audio=%d active=%d externalVideo=%d coreAudio=%d explicitDevice=%d "
                          "player=%ld item=%ld transport=%ld error=%s/%ld",
                          event, audioOnly_ ? 1 : 0, active_ ? 1 : 0, player_.externalPlaybackActive() ? 1 : 0, 0, 0,
                          status(player_.status()), status(player_.status()), transport,
                          error.isEmpty() ? "none" : "receiver", error.isEmpty() ? 0L : 1L));
}

void AirPlayOutput::stopReturningToLocal(bool returning) {
    finishReturning(returning, {});
}

void AirPlayOutput::finishReturning(bool returning, const QString& error) {
    if (stopped_) {
        return;
    }
    // Nothing has to return if the hand-over never happened.
    returning = returning && active_;
    const double position = seeking_ ? seekTarget_ : position_;
    const bool paused = desiredPaused_;
    // Set before anything is closed, so signals raised by the teardown find the output ended, and
    // onStop runs at most once.
    stopped_ = true;
    active_ = false;
    ++serial_;
    cancelReplacement();
    replacementSeeking_ = false;
    nowPlaying_.clear();
    if (QMenu* list = picker_.routeList()) {
        list->close();
    }
    frameGrabber_.cancel();
    popover_.hide();
    player_.pause();
    player_.replaceWithNothing();
    activity_.reset();
    packaging_.reset();
    position_ = position;
    if (onStop) {
        onStop(returning, position, paused, error);
    }
}

// Loads the new presentation in a second player while the old one goes on being heard;
// updateReplacement() switches once it is ready. A newer request displaces one still loading.
void AirPlayOutput::replacePresentation(const QString& url, bool progressive, bool audioOnly, double duration,
                                        int subtitle) {
    if (!active_ || stopped_) {
        return;
    }
    cancelReplacement();
    replacement_ = Replacement{url, progressive, audioOnly, duration, subtitle};
    replacementDeadline_ = now() + kReplacementPatience;
    replacementPlayer_.setSubtitle(subtitle, false);
    if (!replacementPlayer_.load(url, progressive, false)) {
        replacementFailed("Could not load the new AirPlay EQ. Previous audio is still playing.");
    }
}

void AirPlayOutput::cancelReplacement() {
    replacementPlayer_.replaceWithNothing();
    replacement_.reset();
    replacementDeadline_ = 0;
}

void AirPlayOutput::replacementFailed(const QString& text) {
    // Cancelled before the callback, which may therefore start another replacement.
    cancelReplacement();
    if (onReplacementFailed) {
        onReplacementFailed(text);
    }
}

void AirPlayOutput::updateReplacement() {
    if (!replacement_) {
        return;
    }
    if (replacementPlayer_.status() == StreamPlayer::Status::Failed || now() > replacementDeadline_) {
        replacementFailed("Could not prepare the new AirPlay EQ. Previous audio is still playing.");
        return;
    }
    if (replacementPlayer_.status() != StreamPlayer::Status::ReadyToPlay) {
        return;
    }
    traceReplacement("EQ replacement: preparing native item switch");
    const double current = player_.currentTime();
    // The player's time is fresher than position_, but in mid-seek the target counts.
    const double target = seeking_ ? seekTarget_ : (std::isfinite(current) ? current : position_);
    const bool paused = desiredPaused_;
    const Replacement next = *replacement_;
    cancelReplacement();
    player_.pause();
    // Callbacks of the old presentation's seeks and captures must not touch the new one.
    ++serial_;
    ++seekSerial_;
    presentationURL_ = next.url;
    progressive_ = next.progressive;
    audioOnly_ = next.audioOnly;
    presentationDuration_ = next.duration;
    defaultSubtitle_ = next.subtitle;
    // Set before startAt(), whose completed seek reports the replacement as applied.
    replacementSeeking_ = true;
    routeGrace_ = now() + kRouteGrace;
    traceReplacement("EQ replacement: changing player item");
    // The same choice as the pre-roll made of the same presentation.
    player_.setSubtitle(next.subtitle, false);
    player_.load(next.url, next.progressive, testLocalReceiver_);
    startAt(target, paused);
    traceReplacement(QString::asprintf("EQ replacement: seeking %.3f paused=%d", target, paused ? 1 : 0));
}

void AirPlayOutput::publishNowPlaying() {
    if (!active_ || stopped_) {
        return;
    }
    // During a seek the rate is 0 and the target is shown, while the state stays Playing unless a
    // pause is wished, so the system's controls do not flip to paused. The end outranks a pause,
    // as reaching it sets both.
    const bool playing = !seeking_ && !ended_ && !desiredPaused_ && !paused_;
    QString title = mediaTitle_;
    if (title.isEmpty()) {
        title = audioOnly_ ? "Audio" : "Video";
    }
    nowPlaying_.publish({.title = title,
                         .elapsed = seeking_ ? seekTarget_ : position_,
                         .duration = duration_,
                         .rate = playing ? 1.0 : 0.0,
                         .liveStream = false,
                         .mediaType = audioOnly_ ? NowPlayingInfo::MediaType::Audio : NowPlayingInfo::MediaType::Video,
                         .state = ended_           ? NowPlayingInfo::State::Stopped
                                  : desiredPaused_ ? NowPlayingInfo::State::Paused
                                                   : NowPlayingInfo::State::Playing});
}

}  // namespace tovrel::native
