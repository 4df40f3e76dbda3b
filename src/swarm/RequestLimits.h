#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <libtorrent/extensions.hpp>

#include "swarm/PeerExtension.h"

namespace tovrel::swarm {

/// How many requests the connected peers of a torrent take at once, as each says in its handshake. `Extension` goes
/// to the engine, which calls it on its network thread. Thread-safe.
class RequestLimits : public std::enable_shared_from_this<RequestLimits> {
public:
    /// The engine's torrent extension. Give it to the torrent before its first connection.
    TorrentExtension Extension();

    /// The fewest requests that a connected peer has said it takes.
    std::optional<std::int64_t> fewest() const;

private:
    class Peer;

    void Note(const Peer* peer, std::int64_t requests);
    void Forget(const Peer* peer);

    mutable std::mutex mutex_;
    std::map<const Peer*, std::int64_t> taken_;
};

}  // namespace tovrel::swarm
