/*
 * Opens a torrent and makes it the current source: waits for its metadata, installs it, saves its
 * profile and then lists its root folder. A later open may overtake this one during any of the
 * slow steps, so the opener is asked again before results are shown.
 */
#include "app/TorrentOpener.h"

#include <fmt/core.h>

#include "base/Path.h"
#include "base/Text.h"
#include "swarm/FS.h"

namespace tovrel::app {

namespace {

constexpr Duration kOpenLimit = 120s;

}  // namespace

bool TorrentOpener::IsTorrent(std::string_view target) {
    if (ToLower(TrimSpace(target)).starts_with("magnet:")) {
        return true;
    }
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole target is taken as
    // the name.
    const std::string_view name = target.substr(target.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot != name.npos && EqualIgnoringCase(name.substr(dot), ".torrent");
}

void TorrentOpener::openTorrent(const CurrentSource::Open& open, const std::string& target) {
    if (!opener_.IsNewest(open)) {
        return;
    }
    constexpr std::string_view kWaiting = "Opening torrent · waiting for metadata and peers…";
    services_.events.status(std::string(kWaiting));
    const auto waiting = [&](const swarm::Status& status) {
        if (opener_.IsNewest(open)) {
            services_.events.status(fmt::format("{} {} found, {} connected", kWaiting, status.found, status.peers));
        }
    };
    const auto opened = torrents_.Open(CancelScope(open.context, kOpenLimit).context(), target, waiting);
    if (!opened) {
        // Tests the open's own context, not the one with the time limit: running out of time is
        // reported, a cancelled open is not.
        if (!open.context.Done()) {
            services_.events.failure(opened.error().Wrap("Could not open torrent: "));
        }
        return;
    }
    const swarm::FS& torrent = **opened;
    const remote::Config profile{
        .source = torrent.Source(), .label = torrent.Name(), .protocol = "torrent", .host = torrent.ID(), .path = "/"};
    const auto turn = opener_.Install(open, SourceOwner(*opened, profile));
    if (!turn) {
        return;
    }
    services_.events.failure(settings_.save(profile));
    // Another source may have been installed while the profile was being saved; its view must not
    // get this event.
    if (opener_.IsCurrent(torrent)) {
        services_.events.event("connected", {{"label", "Torrent · " + torrent.Name()}, {"readonly", true}});
        browser_.browseDirectory("/", *turn);
    }
}

}  // namespace tovrel::app
