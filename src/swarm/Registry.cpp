/*
 * Acquire starts a client when there is none, counts leases per torrent in refs_, and gives each
 * lease a callback to Release. The Release that empties refs_ hands the client to retiring_, where
 * it shuts down outside the lock. Close refuses new leases, closes the torrents and waits for
 * those shutdowns.
 */
#include "swarm/Registry.h"

#include <algorithm>

#include "base/FileSystem.h"

namespace tovrel::swarm {
namespace {

Error ClientClosed() {
    return Error("Torrent client closed");
}

}  // namespace

Registry::Registry(std::string piecesFolder, std::string metadataFolder, std::int64_t capacity)
    : piecesFolder_(std::move(piecesFolder)), metadataFolder_(std::move(metadataFolder)), capacity_(capacity) {}

Result<Lease> Registry::Acquire(Target target) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return Fail(ClientClosed());
    }
    if (!client_) {
        TRY(StartClientLocked());
    }

    const auto open = std::ranges::find_if(refs_, [&](const auto& ref) { return ref.first->Is(target.link.hash); });
    const auto torrent = open != refs_.end() ? open->first : client_->NewTorrent(target.link.hash);
    client_->Add(torrent, std::move(target));
    ++refs_[torrent];
    // The callback holds the registry, which therefore lives as long as the callback does.
    return Lease(torrent, [self = shared_from_this(), torrent] { self->Release(torrent); });
}

void Registry::Close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        for (const auto& [torrent, count] : refs_) {
            torrent->Close(ClientClosed());
        }
        RetireClientLocked();
    }
    // Waits without the lock, so that leases can still be released meanwhile.
    retiring_.Wait();
}

Result<void> Registry::StartClientLocked() {
    TRY(MakeFolders(piecesFolder_));
    TRY(MakeFolders(metadataFolder_));
    // Succeeds while a retiring client still holds the cache, so the folder is not opened a second
    // time.
    auto cache = cache_.lock();
    if (!cache) {
        TRY_ASSIGN(cache, PieceCache::Open(piecesFolder_, capacity_));
        cache_ = cache;
    }
    TRY_ASSIGN(client_, Client::Start(std::move(cache)));
    return {};
}

void Registry::RetireClientLocked() {
    if (client_) {
        // Taking leave of trackers and peers takes seconds, which neither this lock nor a cancelled open can spare.
        retiring_.Spawn([client = std::move(client_)]() mutable { client.reset(); });
    }
}

void Registry::Release(const std::shared_ptr<Torrent>& torrent) {
    const std::lock_guard lock(mutex_);
    if (--refs_[torrent] > 0) {
        return;
    }
    refs_.erase(torrent);
    torrent->Close(Error::Canceled());
    // The last torrent takes the whole client with it. After Close there is no client left, and
    // only the count needs clearing.
    if (refs_.empty()) {
        RetireClientLocked();
    } else if (client_) {
        client_->Remove(torrent);
    }
}

}  // namespace tovrel::swarm
