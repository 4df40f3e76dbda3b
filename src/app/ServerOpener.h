#pragma once

#include "app/Opener.h"
#include "app/settings/Settings.h"
#include "remote/Config.h"

namespace tovrel::app {

/// Opens what lies on a server, on the caller's task, and saves its profile. It reports its own failures; an open that
/// has been superseded reports nothing.
class ServerOpener {
public:
    ServerOpener(const Services& services, Opener& opener, Browser& browser, Playback& playback, Settings& settings)
        : services_(services), opener_(opener), browser_(browser), playback_(playback), settings_(settings) {}

    /// Any profile but a torrent's. One that is remembered needs no password. The open in progress gives way only to
    /// a profile in good form, in its place in the order given by `Opener::Reserve`.
    void connect(std::uint64_t place, remote::Config profile);
    /// Opens a single HTTP(S) file and plays it.
    void openHTTP(std::uint64_t place, const remote::Config& given);

private:
    void OpenServer(const CurrentSource::Open& open, const remote::Config& profile);
    void ReportServerFailure(const Error& error, const remote::Config& profile) const;
    void ReportHTTPFailure(const Error& error, const remote::Config& profile) const;

    const Services& services_;
    Opener& opener_;
    Browser& browser_;
    Playback& playback_;
    Settings& settings_;
};

}  // namespace tovrel::app
