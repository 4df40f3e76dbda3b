/*
 * Turns the player's reports into a position and duration that other threads copy out under one
 * mutex, so both come from the same moment. For a video, the first usable duration starts the
 * session, and after that `Measured` alone replaces it; for audio, each report with a finite
 * position overwrites both.
 */
#include "app/playback/SeekSession.h"

#include <cmath>

namespace tovrel::app {

namespace {

constexpr double kJumpSeconds = 12;
/// Below this share of the player's length, a measured one replaces it: a file that starts late may claim to last
/// from 0.
constexpr double kMeasuredShare = 0.9;

}  // namespace

SeekSession::Change SeekSession::update(double position, double duration) {
    if (context().Done() || !std::isfinite(position)) {
        return Change::None;
    }
    std::lock_guard lock(mutex_);
    if (audio_) {
        state_ = {position, duration};
        return Change::None;
    }
    // Compared before the old position is overwritten: from 100, a report of 113 is a jump and one
    // of 112 is not.
    const bool jumped = std::abs(position - state_.position) > kJumpSeconds;
    state_.position = position;
    if (!started_ && std::isfinite(duration) && duration > 0) {
        state_.duration = duration;
        started_ = true;
        return Change::Started;
    }
    return jumped ? Change::Jumped : Change::Moved;
}

void SeekSession::Measured(Timeline timeline) {
    std::lock_guard lock(mutex_);
    const double length = timeline.Length();
    // With 3600 s claimed, a measured 3000 s wins and 3300 s does not, the limit being 3240; a
    // timeline that jumps wins at any positive finite length.
    if (std::isfinite(length) && length > 0 && (timeline.Jumps() || length < state_.duration * kMeasuredShare)) {
        state_.duration = length;
    }
    if (timeline.Jumps()) {
        timeline_ = std::move(timeline);
    }
}

Timeline SeekSession::timeline() const {
    std::lock_guard lock(mutex_);
    return timeline_;
}

SeekSession::State SeekSession::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool SeekSession::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void SeekSession::MarkAudio() {
    std::lock_guard lock(mutex_);
    audio_ = true;
}

}  // namespace tovrel::app
