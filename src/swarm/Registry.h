#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/TaskGroup.h"
#include "swarm/Client.h"
#include "swarm/Lease.h"

namespace tovrel::swarm {

/// Counts the leases of each open torrent, and keeps a client for exactly as long as there is one. Thread-safe.
class Registry : public std::enable_shared_from_this<Registry> {
public:
    Registry(std::string piecesFolder, std::string metadataFolder, std::int64_t capacity);

    /// Adds the torrent to the client, or joins it when it is there already. Does not wait for the network.
    Result<Lease> Acquire(Target target);
    /// Refuses further leases and fails all readers. Returns once every client has shut down.
    void Close();

private:
    Result<void> StartClientLocked();
    void RetireClientLocked();
    void Release(const std::shared_ptr<Torrent>& torrent);

    const std::string piecesFolder_;
    const std::string metadataFolder_;
    const std::int64_t capacity_;

    std::mutex mutex_;
    std::unique_ptr<Client> client_;
    /// A client that is still shutting down shares its cache with the next one.
    std::weak_ptr<PieceCache> cache_;
    std::map<std::shared_ptr<Torrent>, int> refs_;
    bool closed_ = false;
    TaskGroup retiring_;
};

}  // namespace tovrel::swarm
