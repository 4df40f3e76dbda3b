#pragma once

#include <cstdint>

namespace tovrel::swarm {

/// How a torrent's download is going.
struct Status {
    int peers = 0;
    /// Peers that the engine knows of, connected or not.
    int found = 0;
    int seeders = 0;
    /// Useful bytes received from all peers.
    std::int64_t downloaded = 0;
};

}  // namespace tovrel::swarm
