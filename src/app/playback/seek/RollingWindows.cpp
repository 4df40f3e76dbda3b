/*
 * One loop, `Run`, looks at both directions in turn, prepares a window where the held one no
 * longer serves, and sleeps until a wake or the next second. Other threads reach it through the
 * mutex alone: `Wake` sets a flag that the sleep consumes, and `Abandon` cancels the preparation
 * under way.
 */
#include "app/playback/seek/RollingWindows.h"

#include <algorithm>
#include <cmath>

namespace tovrel::app {

namespace {

constexpr double kJumpSeconds = 60;
constexpr double kEndMarginSeconds = 0.25;
constexpr double kGridSeconds = 4;
constexpr double kWindowSeconds = 12;
constexpr double kPlayableSeconds = 4;
constexpr auto kRoundInterval = 1s;

// In a 100 s file there is no jump back from 30, which would land at -30, nor ahead from 40, as
// 100 lies past the limit of 99.75.
std::optional<double> JumpTarget(SeekSession::State state, int direction) {
    const double target = state.position + kJumpSeconds * direction;
    return target >= 0 && target < state.duration - kEndMarginSeconds ? std::optional(target) : std::nullopt;
}

}  // namespace

std::optional<Span> minuteWindow(SeekSession::State state, int direction) {
    const auto target = JumpTarget(state, direction);
    if (!target) {
        return std::nullopt;
    }
    // From 37 the target is 97 and the window 96 to 108. It serves until the position passes 44,
    // whose target of 104 leaves just the 4 s that `coversMinute` asks for.
    const double start = kGridSeconds * std::floor(*target / kGridSeconds);
    return Span{start, std::min(kWindowSeconds, state.duration - start)};
}

bool coversMinute(Span window, SeekSession::State state, int direction) {
    const auto target = JumpTarget(state, direction);
    return target && window.start <= *target && window.end() >= std::min(*target + kPlayableSeconds, state.duration);
}

void RollingWindows::Run() {
    while (!session_.context().Done()) {
        Refresh(+1);
        Refresh(-1);
        AwaitWake();
    }
    retained_.clear();
}

void RollingWindows::Wake() {
    std::lock_guard lock(mutex_);
    wakePending_ = true;
    woken_.NotifyAll();
}

void RollingWindows::Abandon() {
    std::lock_guard lock(mutex_);
    rollingCancel_.Cancel();
}

void RollingWindows::Refresh(int direction) {
    const SeekSession::State state = session_.state();
    const auto window = minuteWindow(state, direction);
    if (!window) {
        retained_.erase(direction);
        return;
    }
    const auto held = retained_.find(direction);
    if (held != retained_.end() && coversMinute(held->second.window, state, direction)) {
        return;
    }
    // The held window stays in place meanwhile, and also if this fails; the next round then tries
    // again.
    auto prepared = Prepare(*window);
    // Playback has gone on meanwhile.
    if (prepared && coversMinute(*window, session_.state(), direction)) {
        retained_.insert_or_assign(direction, Retained{*window, std::move(*prepared)});
        session_.event("seek-window",
                       {{"direction", direction}, {"start", window->start}, {"end", window->end()}, {"ready", true}});
    }
}

Result<PreparedSeek> RollingWindows::Prepare(Span window) {
    const CancelScope scope(session_.context());
    {
        // The lock covers just the handing over of the canceler. Held during the preparation, it
        // would block `Abandon` until there was nothing left to cancel.
        std::lock_guard lock(mutex_);
        rollingCancel_ = scope.canceler();
    }
    return preparer_.prepare(scope.context(), SpanPreparer::Image::None, window);
}

void RollingWindows::AwaitWake() {
    const CancelScope interval(session_.context(), kRoundInterval);
    std::unique_lock lock(mutex_);
    // Taking the flag and clearing it is one step under the lock, so a `Wake` that came during a
    // refresh still ends this wait. A timeout is no error: it starts the next round.
    std::ignore = woken_.Wait(interval.context(), lock, [this] { return std::exchange(wakePending_, false); });
}

}  // namespace tovrel::app
