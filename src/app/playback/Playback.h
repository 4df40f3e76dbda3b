#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/CurrentSource.h"
#include "app/Request.h"
#include "app/Turns.h"
#include "app/browse/Browser.h"
#include "app/playback/SeekSession.h"
#include "app/playback/seek/SeekAids.h"

namespace tovrel::swarm {
class FS;
}

namespace tovrel::app {

/// Starts playback of listed files, keeps the session of the one that plays, and takes the player's reports.
class Playback {
public:
    /// A torrent's file waits for its first video data until `life` ends at the latest.
    Playback(const Services& services, const CurrentSource& source, Browser& browser, const Context& life)
        : services_(services), source_(source), browser_(browser), life_(life) {}

    Turns::Turn NextTurn() { return turns_.Next(); }
    /// Plays the listed row, or browses it when it is a folder. Runs on the caller's task. A file that the shown
    /// folder does not list, as one that cannot be listed, plays as `unlisted` of the current source.
    void play(const std::string& path, Turns::Turn turn, const std::optional<remote::Entry>& unlisted = std::nullopt);

    /// Takes a `metrics` or `seek-position` report and answers with `transfer`. Never waits.
    void report(const Request& request);
    /// Takes a `scene` or `waveform` request. Never waits.
    void findPlace(const Request& request);

    /// Null when nothing plays.
    std::shared_ptr<SeekSession> seekLocked(const MainLock&) const { return seek_; }
    void stopLocked(const MainLock& lock);
    /// Stops, and waits for the work of every playback so far.
    void Close();

private:
    double MeasureRateLocked(const MainLock& lock);
    /// Plays a torrent's file once its start can be read, reporting progress meanwhile.
    void PrepareTorrent(const std::shared_ptr<SeekSession>& session, swarm::FS& torrent, const remote::Entry& entry);
    void SetPreparingLocked(const MainLock& lock, bool preparing);

    const Services& services_;
    const CurrentSource& source_;
    Browser& browser_;
    const Context life_;

    // Guarded by the main lock.
    std::shared_ptr<SeekSession> seek_;
    std::unique_ptr<SeekAids> aids_;
    /// The torrent whose file plays, whose peers each `transfer` counts.
    std::weak_ptr<swarm::FS> torrent_;
    std::uint64_t playSerial_ = 0;
    Turns turns_;
    std::optional<TimePoint> lastTrafficTime_;
    std::int64_t lastTrafficBytes_ = 0;

    /// Waits, off the main lock, for the work of stopped playbacks to end.
    TaskGroup retiring_;
};

}  // namespace tovrel::app
