/*
 * Starts a listed file in the player, replaces the playback before it, and turns the player's
 * reports into transfer figures. An ordinary file is announced with `play` at once; a torrent's
 * file first goes through a probe of its start while progress is reported. The session, its seek
 * aids and the load flags change under the main lock, which is given up during slow work. Code
 * that takes the lock again therefore compares `seek_` with its own session before it announces
 * anything.
 */
#include "app/playback/Playback.h"

#include <fmt/core.h>

#include <system_error>

#include "app/playback/TorrentStartup.h"
#include "base/Number.h"
#include "base/OpenFile.h"
#include "remote/Local.h"
#include "stream/Store.h"
#include "swarm/FS.h"

namespace tovrel::app {

namespace {

constexpr Duration kStartupLimit = 120s;
constexpr Duration kBufferingInterval = 1s;
// In the unit of `request.buffered`, with which `report` compares it.
constexpr double kReleasingBuffer = 10;

std::string BufferingText(std::string_view word, const swarm::Status& status) {
    return fmt::format("Preparing {} · {} connected peers · {:.1f} MiB received", word, status.peers,
                       static_cast<double>(status.downloaded) / kMiB);
}

// An entry marked as both audio and video counts as video. One marked as neither does not get
// here, because `play` refuses it.
StartupStream StreamOf(const remote::Entry& entry) {
    return entry.audio && !entry.video ? StartupStream::Audio : StartupStream::Video;
}

}  // namespace

void Playback::play(const std::string& path, Turns::Turn turn, const std::optional<remote::Entry>& unlisted) {
    auto row = browser_.find(path);
    // An unlisted folder is not accepted here, so it ends as a path that was not found.
    if (!row && unlisted && !unlisted->dir) {
        row = Browser::Row{source_.sourceLocked(services_.Lock()), *unlisted};
    }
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
    // The store would serve such a file as empty, and the player take it for one of no known format.
    if (remote::IsLocal(*row->source.fs())) {
        if (const auto readable = OpenFile::Open(entry.path); !readable) {
            const std::string reason = std::generic_category().message(readable.error().SystemCode());
            services_.events.failure(Error(fmt::format("Could not read {}: {}", entry.name, reason)));
            return;
        }
    }

    const stream::File file = services_.store.Register(row->source.fs(), entry);
    const auto torrent = std::dynamic_pointer_cast<swarm::FS>(row->source.fs());
    std::shared_ptr<SeekSession> session;
    {
        const MainLock lock = services_.Lock();
        // The lock was free since the row was found, so the source may have changed or a later
        // request may have taken its turn. A changed source returns before the turn is taken.
        if (source_.sourceLocked(lock) != row->source || !turns_.TakeLocked(lock, turn)) {
            return;
        }
        services_.load.playing = true;
        services_.load.bufferBits = 0;
        stopLocked(lock);
        // The serial makes the id differ even when the same file is played twice, so a late report
        // from the earlier playback does not match the new session.
        session = std::make_shared<SeekSession>(services_.events, file, fmt::format("{}-{}", ++playSerial_, file.key));
        seek_ = session;
        aids_ = std::make_unique<SeekAids>(services_, browser_.auxiliaryCaches(), session);
        torrent_ = torrent;
        SetPreparingLocked(lock, torrent != nullptr);
        if (torrent) {
            browser_.suspendMediaLocked(lock, true);
        }
    }
    // A torrent's file is announced by `PrepareTorrent`, after its start could be read, and is not
    // warmed here.
    if (torrent) {
        PrepareTorrent(session, *torrent, entry);
        return;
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

void Playback::PrepareTorrent(const std::shared_ptr<SeekSession>& session, swarm::FS& torrent,
                              const remote::Entry& entry) {
    const StartupProbe probe{.stream = StreamOf(entry), .limit = kStartupLimit};
    session->event("preparing",
                   {{"name", entry.name}, {"path", entry.path}, {"audio", probe.stream == StartupStream::Audio}});
    const std::string_view word = StreamWord(probe.stream);
    CancelScope limit(session->context(), probe.limit);
    limit.EndWith(life_);
    // The reporter sends its first progress text at once and then one per interval. It is stopped
    // and waited for before the result is returned, so no `torrent-buffering` event can follow
    // `play` or `prepare-error`.
    const Result<StartupStream> probed = [&] {
        TaskGroup reporter;
        reporter.Spawn([&] {
            do {
                session->event("torrent-buffering", {{"text", BufferingText(word, torrent.Status())}});
            } while (limit.context().Sleep(kBufferingInterval));
        });
        Result<StartupStream> result = probeStartup(services_, limit.context(), session->file(), probe);
        // Without this the wait below would last until the start-up limit ran out. The result is
        // already held, so cancelling does not alter it.
        limit.Cancel();
        reporter.Wait();
        return result;
    }();

    // If another playback took over during the probe, the load flags and the browser's suspension
    // now belong to it and must be left as they are.
    MainLock lock = services_.Lock();
    // A start-up that began while the application was closing ended with it, and has not failed.
    if (seek_ != session || session->context().Done() || life_.Done()) {
        return;
    }
    SetPreparingLocked(lock, false);
    if (probed) {
        json::Object fields{{"url", services_.store.URL(session->file(), false)},
                            {"name", entry.name},
                            {"path", entry.path},
                            {"torrent", true},
                            {"online", true}};
        // What the probe found decides here, not the marks of the entry.
        if (*probed == StartupStream::Audio) {
            fields.Set("audio", true);
        }
        session->event("play", std::move(fields));
        return;
    }
    // `play` had set this in advance. The browser's media work resumes now too, whereas after a
    // successful start it stays suspended until `report` finds the player well off.
    services_.load.playing = false;
    browser_.suspendMediaLocked(lock, false);
    lock = {};
    const int peers = torrent.Status().peers;
    // Nothing comes of selecting an empty file again.
    if (session->file().entry.size == 0) {
        session->event("prepare-error", {{"text", fmt::format("Could not prepare torrent {} ({} connected peers): {}.",
                                                              word, peers, probed.error().text())},
                                         {"empty", true}});
        return;
    }
    session->event(
        "prepare-error",
        {{"text", fmt::format("Could not prepare torrent {} ({} connected peers): {}. Select the {} to retry.", word,
                              peers, probed.error().text(), word)}});
}

void Playback::SetPreparingLocked(const MainLock&, bool preparing) {
    services_.load.preparing = preparing;
}

void Playback::report(const Request& request) {
    services_.load.bufferBits = SaturatingCast<std::int64_t>(request.buffered * 1000);
    MainLock lock = services_.Lock();
    // While a torrent is being prepared the player has nothing to play yet, and its report must
    // not clear the flag.
    services_.load.playing = request.playing || services_.load.preparing;
    const double rate = MeasureRateLocked(lock);
    // The start of a torrent's file held back the browser's media work, which may go on once the player is well off.
    if (browser_.mediaSuspendedLocked(lock) && !services_.load.preparing && seek_ && request.session == seek_->id() &&
        request.loaded && (request.buffered >= kReleasingBuffer || !request.playing)) {
        // With the limit of 10, a playing video with 4 buffered keeps the suspension, and one with
        // 10 lifts it. A paused one lifts it at 4 as well.
        browser_.suspendMediaLocked(lock, false);
    }
    const std::shared_ptr<swarm::FS> torrent = torrent_.lock();
    // `findPlace` takes the main lock itself, so it has to be released first.
    lock = {};
    findPlace(request);
    json::Object transfer{{"rate", rate}, {"active", services_.store.Active()}};
    if (torrent) {
        transfer.Set("peers", torrent->Status().peers);
    }
    services_.events.event("transfer", std::move(transfer));
}

void Playback::findPlace(const Request& request) {
    const MainLock lock = services_.Lock();
    if (aids_) {
        aids_->Handle(request);
    }
}

void Playback::Close() {
    // The temporary lock ends with this statement, so the wait below does not hold it.
    stopLocked(services_.Lock());
    retiring_.Wait();
}

// Leaves `load.playing` to the caller; `play` sets it just before calling this. Does little more
// than clear flags when nothing plays.
void Playback::stopLocked(const MainLock& lock) {
    SetPreparingLocked(lock, false);
    torrent_.reset();
    if (seek_) {
        seek_->stop();
        seek_.reset();
        // The aids are destroyed in a task because ending their work may take time, and the caller
        // holds the main lock.
        retiring_.Spawn([aids = std::move(aids_)]() mutable { aids.reset(); });
    }
}

/// MiB/s fetched from sources since the previous report.
double Playback::MeasureRateLocked(const MainLock&) {
    const TimePoint now = Clock::now();
    const std::int64_t fetched = services_.store.Fetched();
    // The first report has no earlier time, so the span is zero and the rate 0. Later, 8 MiB
    // fetched within 2 seconds give 4.
    const double seconds = ToSeconds(now - lastTrafficTime_.value_or(now));
    const auto bytes = static_cast<double>(fetched - lastTrafficBytes_);
    lastTrafficTime_ = now;
    lastTrafficBytes_ = fetched;
    return seconds > 0 ? bytes / seconds / kMiB : 0;
}

}  // namespace tovrel::app
