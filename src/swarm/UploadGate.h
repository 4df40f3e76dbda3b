#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <libtorrent/extensions.hpp>

#include "swarm/PeerExtension.h"

#include "swarm/PieceCache.h"

namespace tovrel::swarm {

/// Turns away, before the engine reads its disk, what peers ask of pieces that the cache has let go. The engine counts
/// such a piece as had for good. It answers a read that fails with a REJECT and a DONT_HAVE, but after a hundred of
/// them in a row it hangs up on the peer; transmission-daemon, which knows no DONT_HAVE, asks again and again, and is
/// lost as a source. This gives the same answer, without the read, and keeps the connection.
///
/// `Name` is for the client's task; `Extension` goes to the engine, which calls it on its network thread. Thread-safe.
class UploadGate : public std::enable_shared_from_this<UploadGate> {
public:
    /// `attempt` names the drafts of the attempt in the cache.
    UploadGate(PieceCache& cache, std::string attempt) : cache_(cache), attempt_(std::move(attempt)) {}

    /// The engine's torrent extension. Give it to the torrent before its first connection.
    TorrentExtension Extension();

    /// Says what the torrent is called in the cache. Until then requests are left to the engine, which has no piece to
    /// serve.
    void Name(std::string torrent);

private:
    class Peer;

    /// Whether the engine would find the piece. Requests for a piece of unknown name are left to it.
    bool Holds(int piece) const;

    PieceCache& cache_;
    const std::string attempt_;

    mutable std::mutex mutex_;
    std::string torrent_;
};

}  // namespace tovrel::swarm
