#pragma once

#include <string>

#include "app/Opener.h"
#include "app/settings/Settings.h"
#include "swarm/Manager.h"

namespace tovrel::app {

/// Opens a magnet link or a .torrent file as the current source, on the caller's task, and saves its profile. It
/// reports its own failures; an open that has been superseded reports nothing.
class TorrentOpener {
public:
    TorrentOpener(const Services& services, swarm::Manager& torrents, Opener& opener, Browser& browser,
                  Settings& settings)
        : services_(services), torrents_(torrents), opener_(opener), browser_(browser), settings_(settings) {}

    /// Whether the target names a torrent: a magnet link, or a file whose name ends in ".torrent".
    static bool IsTorrent(std::string_view target);

    void openTorrent(const CurrentSource::Open& open, const std::string& target);

private:
    const Services& services_;
    swarm::Manager& torrents_;
    Opener& opener_;
    Browser& browser_;
    Settings& settings_;
};

}  // namespace tovrel::app
