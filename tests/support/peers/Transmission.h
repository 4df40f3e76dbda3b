#pragma once

#include <string>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// transmission-daemon seeding one torrent from the folder that holds its content, on loopback. It serves only the
/// first client that it meets, so each test starts one of its own.
class Transmission {
public:
    /// Returns once the daemon has checked the content and seeds it. `utp` makes it take µTP besides TCP. A positive
    /// `uploadKiBPerSecond` limits what it sends.
    Transmission(const std::string& torrentFile, const std::string& contentFolder, int port, bool utp,
                 int uploadKiBPerSecond = 0);

    /// The daemon's peer log, every message included.
    std::string Log() const { return daemon_.Log(); }

private:
    TempFolder folder_;
    const int rpcPort_ = FreePort();
    Peer daemon_;
};

}  // namespace tovrel::inline support
