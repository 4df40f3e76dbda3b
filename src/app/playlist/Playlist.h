#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/playlist/PlaylistInspector.h"
#include "app/playlist/PlaylistPlayer.h"
#include "base/Strand.h"

namespace tovrel::app {

/// The one playlist, whose items may come from any source. It takes the actions that concern it, and runs the jobs on
/// playlist files one at a time, in the order asked for.
class Playlist {
public:
    /// All work is cancelled when `life` ends.
    Playlist(const Context& life, const Services& services, const PlaylistPlayer::Stage& stage,
             PlaylistResolver::Connector connect);

    /// Sees every action first, and never waits. True when it has taken the action: a `playlist-…` one, the opening of
    /// a playlist file, or the login that an item waits for. Opening anything else leaves the playlist.
    bool Route(const Request& request);

    /// Ties a `play` event's playback to the active item, and adds that item's id to the event.
    json::Value Bind(json::Object playEvent);

    /// Waits for the work and lets go of the items' sources. Call it once `life` has ended and the browser is closed.
    void Close();

private:
    void Handle(const Request& request);
    void HandleBrowserRows(const Request& request);
    bool Leave(const Request& request);

    // The jobs on files.
    Result<void> Load(const std::string& file, std::uint64_t departure);
    Result<void> Save(const std::string& file, const std::vector<PlaylistReference>& entries);
    Result<void> Append(const std::string& file, const std::vector<PlaylistReference>& entries);
    Result<void> Forget(const std::string& file);
    Result<void> AddToHistory(const std::string& file);
    void RememberFile(const std::string& file);
    void PostFileJob(std::function<Result<void>()> job);

    const Services& services_;
    Settings& settings_;
    Browser& browser_;
    /// How often the user has opened something.
    std::atomic<std::uint64_t> departures_ = 0;

    PlaylistState state_;
    const PlaylistResolver resolver_;
    PlaylistPlayer player_;
    PlaylistInspector inspector_;
    Strand fileJobs_;
};

}  // namespace tovrel::app
