#include "app/playback/Playback.h"

#include <fmt/core.h>

#include "base/Number.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::app {

void Playback::play(const std::string& path, Turns::Turn turn) {
    const auto row = browser_.find(path);
    if (!row) {
        return;
    }
    const remote::Entry& entry = row->entry;
    if (entry.dir) {
        browser_.browseDirectory(entry.path);
        return;
    }
    if (!entry.video && !entry.audio) {
        services_.events.status("Select a video or audio file to play");
        return;
    }

    const stream::File file = services_.store.Register(row->source.fs(), entry);
    std::shared_ptr<SeekSession> session;
    {
        const MainLock lock = services_.Lock();
        if (source_.sourceLocked(lock) != row->source || !turns_.TakeLocked(lock, turn)) {
            return;
        }
        services_.load.playing = true;
        services_.load.bufferBits = 0;
        stopLocked(lock);
        session = std::make_shared<SeekSession>(services_.events, file, fmt::format("{}-{}", ++playSerial_, file.key));
        seek_ = session;
        aids_ = std::make_unique<SeekAids>(services_, browser_.auxiliaryCaches(), session);
    }
    services_.store.Warm(file);

    // Under the lock, so that the event cannot follow the `stop` or `play` of whatever supersedes this playback.
    const MainLock lock = services_.Lock();
    if (seek_ != session) {
        return;
    }
    session->event("play", {{"url", services_.store.URL(file, false)},
                            {"name", entry.name},
                            {"path", entry.path},
                            {"online", !remote::IsLocal(*row->source.fs())},
                            {"audio", entry.audio}});
    services_.events.status("Playing " + entry.name);
}

void Playback::report(const Request& request) {
    services_.load.bufferBits = SaturatingCast<std::int64_t>(request.buffered * 1000);
    services_.load.playing = request.playing;
    const double rate = MeasureRateLocked(services_.Lock());
    findPlace(request);
    services_.events.event("transfer", {{"rate", rate}, {"active", services_.store.Active()}});
}

void Playback::findPlace(const Request& request) {
    const MainLock lock = services_.Lock();
    if (aids_) {
        aids_->Handle(request);
    }
}

void Playback::Close() {
    stopLocked(services_.Lock());
    retiring_.Wait();
}

void Playback::stopLocked(const MainLock&) {
    if (seek_) {
        seek_->stop();
        seek_.reset();
        retiring_.Spawn([aids = std::move(aids_)]() mutable { aids.reset(); });
    }
}

/// MiB/s fetched from sources since the previous report.
double Playback::MeasureRateLocked(const MainLock&) {
    const TimePoint now = Clock::now();
    const std::int64_t fetched = services_.store.Fetched();
    const double seconds = ToSeconds(now - lastTrafficTime_.value_or(now));
    const auto bytes = static_cast<double>(fetched - lastTrafficBytes_);
    lastTrafficTime_ = now;
    lastTrafficBytes_ = fetched;
    return seconds > 0 ? bytes / seconds / kMiB : 0;
}

}  // namespace tovrel::app
