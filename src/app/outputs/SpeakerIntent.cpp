/*
 * Keeps one snapshot of the newest gesture under a mutex and matches later answers to it by
 * sequence number. Accepting a gesture rewrites the snapshot, cancels the work registered for the
 * previous one and wakes the waiter. `complete` clears the pending flags only while its number is
 * still the latest.
 */
#include "app/outputs/SpeakerIntent.h"

#include <cmath>

namespace tovrel::app {

void SpeakerIntent::queueSeek(std::uint64_t sequence, double position, bool paused) {
    std::lock_guard lock(mutex_);
    // The position is checked first, so a NaN or negative one uses up no sequence number.
    if (std::isfinite(position) && position >= 0 && acceptLocked(sequence, paused)) {
        latest_.seek = true;
        latest_.position = position;
    }
}

void SpeakerIntent::queuePause(std::uint64_t sequence, bool paused) {
    std::lock_guard lock(mutex_);
    acceptLocked(sequence, paused);
}

SpeakerIntent::Snapshot SpeakerIntent::transportSnapshot() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

Result<SpeakerIntent::Snapshot> SpeakerIntent::waitTransportQuiet(const Context& context, Duration quiet) {
    std::unique_lock lock(mutex_);
    // Each accepted gesture restarts the wait: with a quiet time of 300 ms, seeks at 0 and 200 ms
    // return at 500 ms. Running out of time is the normal end, so only the caller's context is
    // checked.
    while (latest_.seek && Clock::now() < latest_.updated + quiet) {
        const CancelScope untilQuiet(context, latest_.updated + quiet);
        const std::uint64_t seen = latest_.sequence;
        std::ignore = changed_.Wait(untilQuiet.context(), lock, [&] { return latest_.sequence != seen; });
        TRY(context.Check());
    }
    return latest_;
}

void SpeakerIntent::cancelWhenMovedOn(std::uint64_t sequence, Canceler work) {
    std::lock_guard lock(mutex_);
    if (latest_.sequence == sequence) {
        prepareCancel_ = std::move(work);
    } else {
        work.Cancel();
    }
}

bool SpeakerIntent::complete(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    if (latest_.sequence != sequence) {
        return false;
    }
    clearLocked();
    return true;
}

std::uint64_t SpeakerIntent::drop() {
    std::lock_guard lock(mutex_);
    clearLocked();
    return latest_.sequence;
}

bool SpeakerIntent::acceptLocked(std::uint64_t sequence, bool paused) {
    // After 7, a 7 or a 5 is dropped, while 0 becomes 8.
    if (sequence != 0 && sequence <= latest_.sequence) {
        return false;
    }
    latest_.sequence = sequence != 0 ? sequence : latest_.sequence + 1;
    latest_.pending = true;
    latest_.paused = paused;
    latest_.updated = Clock::now();
    std::exchange(prepareCancel_, {}).Cancel();
    changed_.NotifyAll();
    return true;
}

void SpeakerIntent::clearLocked() {
    latest_.pending = false;
    latest_.seek = false;
}

}  // namespace tovrel::app
