#include "native/desktop/AirPlayPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrel::native {

namespace {

/// A seek has landed when the receiver reports a position this close to the target.
constexpr double kLanding = 0.5;
/// A seek that the receiver has not carried out by then has failed.
constexpr qint64 kSeekPatienceMs = 15'000;
/// The receiver stands at the end when it has stopped this close to it.
constexpr double kEndMargin = 0.3;
/// Readings in a row without a playing presentation after which the receiver counts as stopped.
constexpr int kEmptyReadings = 2;
/// A receiver that reports a stream this much shorter than the presentation has taken it for a live one and knows
/// only what it has read: the packaging's own tolerance for a complete presentation.
constexpr double kShortfall = 2;

QString failureText(ReceiverConnection::Failure failure) {
    switch (failure) {
        case ReceiverConnection::Failure::Password:
            return "This AirPlay receiver requires a password, which Tovrel does not support. Playback continues on "
                   "this computer.";
        case ReceiverConnection::Failure::Pairing:
            return "This AirPlay receiver requires pairing, which Tovrel does not support. Playback continues on this "
                   "computer.";
        case ReceiverConnection::Failure::Refused:
            return "The AirPlay receiver could not play this file. Playback continues on this computer.";
        case ReceiverConnection::Failure::Unreachable: break;
    }
    return "Could not connect to the AirPlay receiver. Check that it is on the same network.";
}

}  // namespace

AirPlayPlayer::AirPlayPlayer() {
    connect(&local_, &StreamPlayer::changed, this, &AirPlayPlayer::changed);
    connect(&local_, &StreamPlayer::reachedEnd, this, [this] {
        if (!receiver_) {
            emit reachedEnd();
        }
    });
}

AirPlayPlayer::~AirPlayPlayer() {
    dropReceiver();
}

bool AirPlayPlayer::load(const QString& url, bool progressive, bool audible) {
    finishSeek(false);
    url_ = url;
    progressive_ = progressive;
    if (receiver_) {
        startOnReceiver();
        return true;
    }
    return local_.load(url, progressive, audible);
}

void AirPlayPlayer::replaceWithNothing() {
    finishSeek(false);
    dropReceiver();
    local_.replaceWithNothing();
    url_.clear();
}

void AirPlayPlayer::playOn(const Receiver& receiver, double seconds, double length) {
    dropReceiver();
    error_.clear();
    receiver_ = std::make_unique<ReceiverConnection>(receiver.origin);
    receiver_->onInfo = [this](const PlaybackInfo& info, std::uint64_t answered) { receive(info, answered); };
    receiver_->onFailed = [this](ReceiverConnection::Failure failure) { receiverFailed(failure); };
    // A receiver built on FFmpeg starts at the protocol's start position more surely than it seeks once it plays.
    if (!std::isfinite(seconds) || !(length > 0)) {
        seconds = local_.currentTime();
        length = local_.duration();
    }
    length_ = length > 0 ? length : 0;
    info_ = {.position = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0, .duration = length};
    startOnReceiver();
    emit changed();
}

void AirPlayPlayer::playAgain(double seconds) {
    if (!receiver_ || external_) {
        return;
    }
    info_ = {.position = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0, .duration = length_};
    startOnReceiver();
    emit changed();
}

void AirPlayPlayer::startOnReceiver() {
    ready_ = false;
    readsLive_ = false;
    emptyReadings_ = 0;
    ended_ = false;
    paused_ = true;
    const double fraction = info_.duration > 0 ? std::clamp(info_.position / info_.duration, 0.0, 1.0) : 0;
    receiver_->play(url_, fraction);
    // Paused, as the presentation is until it is told otherwise.
    receiver_->setRate(0);
    playRequest_ = receiver_->requests();
}

QString AirPlayPlayer::takeExternalPlaybackError() {
    if (!external_) {
        dropReceiver();
    }
    return std::exchange(error_, QString());
}

void AirPlayPlayer::letGoOfReceiver() {
    if (receiver_ && !external_) {
        dropReceiver();
        emit changed();
    }
}

void AirPlayPlayer::dropReceiver() {
    external_ = false;
    ready_ = false;
    readsLive_ = false;
    ReceiverConnection::stop(std::move(receiver_));
}

void AirPlayPlayer::receive(const PlaybackInfo& info, std::uint64_t answered) {
    // A reading of the presentation before tells nothing of this one.
    if (answered < playRequest_) {
        return;
    }
    // A receiver that knows no length of the presentation cannot be followed, paused or sought: it took it for a live
    // stream, or has no player any more. Until it has shown one it has not taken the presentation; once it had, it
    // has stopped it.
    if (!info.readyToPlay || !(info.duration > 0)) {
        if (ready_ && current(answered) && ++emptyReadings_ >= kEmptyReadings) {
            finishSeek(false);
            external_ = false;
            ready_ = false;
            emit changed();
        }
        if (!ready_ && info.readyToPlay && current(answered)) {
            takenForLive(info);
        }
        return;
    }
    // FFmpeg's reader takes a playlist without its end marker for a live stream for as long as it has it open, and
    // some players then report what they have read of it as its length.
    if (!ready_ && !external_ && progressive_ && info.duration < length_ - kShortfall) {
        if (current(answered)) {
            takenForLive(info);
        }
        return;
    }
    emptyReadings_ = 0;
    const double position = info_.position;
    const double rate = info_.rate;
    info_ = info;
    if (current(answered)) {
        infoAge_.start();
        paused_ = info.rate == 0;
    } else {
        // What was asked since has not been carried out yet.
        info_.position = position;
        info_.rate = rate;
    }
    if (!ready_) {
        ready_ = true;
        if (!external_) {
            external_ = true;
            local_.replaceWithNothing();
        }
        if (seekDone_ && seekRequest_ == 0) {
            receiver_->scrub(seekTarget_);
            seekRequest_ = receiver_->requests();
        }
    }
    if (seekDone_ && seekRequest_ > 0 && answered >= seekRequest_ &&
        std::abs(info.position - seekTarget_) <= kLanding) {
        finishSeek(true);
    } else if (seekDone_ && seekAge_.elapsed() > kSeekPatienceMs) {
        finishSeek(false);
    }
    if (current(answered) && ready_ && !ended_ && info.duration > 0 && info.rate == 0 &&
        info.position >= info.duration - kEndMargin) {
        ended_ = true;
        emit reachedEnd();
    }
    emit changed();
}

void AirPlayPlayer::takenForLive(const PlaybackInfo& info) {
    // A receiver that took over before is brought to a new presentation by its seek, which has a patience of its own.
    if (!progressive_ || external_) {
        return;
    }
    // What it plays of a live copy would be heard beside playback here.
    if (info.rate > 0) {
        receiver_->setRate(0);
    }
    if (!readsLive_) {
        readsLive_ = true;
        emit changed();
    }
}

void AirPlayPlayer::receiverFailed(ReceiverConnection::Failure failure) {
    finishSeek(false);
    if (external_) {
        external_ = false;
    } else {
        error_ = failureText(failure);
    }
    emit changed();
}

AirPlayPlayer::Status AirPlayPlayer::status() const {
    if (!external_) {
        return local_.status();
    }
    return ready_ ? Status::ReadyToPlay : Status::Unknown;
}

bool AirPlayPlayer::paused() const {
    return external_ ? paused_ : local_.paused();
}

bool AirPlayPlayer::ended() const {
    return external_ ? ended_ : local_.ended();
}

void AirPlayPlayer::play() {
    if (!external_) {
        local_.play();
        return;
    }
    paused_ = false;
    ended_ = false;
    receiver_->setRate(1);
}

void AirPlayPlayer::pause() {
    if (!external_) {
        local_.pause();
        return;
    }
    paused_ = true;
    receiver_->setRate(0);
}

double AirPlayPlayer::currentTime() const {
    if (!external_) {
        return local_.currentTime();
    }
    if (!ready_) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double time = info_.position;
    // Between readings the receiver goes on playing.
    if (!paused_ && info_.rate > 0 && infoAge_.isValid()) {
        time += info_.rate * static_cast<double>(infoAge_.elapsed()) / 1000;
    }
    return info_.duration > 0 ? std::min(time, info_.duration) : time;
}

double AirPlayPlayer::duration() const {
    if (!external_) {
        return local_.duration();
    }
    double length = info_.duration;
    for (const TimeRange& range : info_.seekable) {
        length = std::max(length, range.end());
    }
    return length;
}

double AirPlayPlayer::bufferedAhead() const {
    if (!external_) {
        return local_.bufferedAhead();
    }
    const double position = currentTime();
    double ahead = 0;
    for (const TimeRange& range : info_.loaded) {
        if (range.start <= position + 0.5 && range.end() > position) {
            ahead = std::max(ahead, range.end() - position);
        }
    }
    return ahead;
}

void AirPlayPlayer::seek(double seconds, std::function<void(bool)> done) {
    finishSeek(false);
    if (!external_) {
        local_.seek(seconds, std::move(done));
        return;
    }
    seekDone_ = std::move(done);
    seekTarget_ = seconds;
    seekAge_.start();
    ended_ = false;
    seekRequest_ = 0;
    // Before the receiver is ready the scrub waits for it.
    if (ready_) {
        receiver_->scrub(seconds);
        seekRequest_ = receiver_->requests();
    }
}

void AirPlayPlayer::cancelPendingSeeks() {
    local_.cancelPendingSeeks();
    finishSeek(false);
}

void AirPlayPlayer::finishSeek(bool finished) {
    if (auto done = std::exchange(seekDone_, nullptr)) {
        done(finished);
    }
}

}  // namespace tovrel::native
