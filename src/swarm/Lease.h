#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tovrel::swarm {

class Torrent;

/// Keeps a torrent in the client until released or destroyed. The `Torrent` itself stays valid, and answers with errors
/// once its last lease is gone.
class Lease {
public:
    Lease(std::shared_ptr<Torrent> torrent, std::function<void()> release)
        : torrent_(std::move(torrent)), release_(std::move(release)) {}
    Lease(Lease&& other) noexcept : torrent_(std::move(other.torrent_)), release_(std::exchange(other.release_, {})) {}
    ~Lease() { Release(); }

    Torrent* operator->() const { return torrent_.get(); }
    const std::shared_ptr<Torrent>& torrent() const { return torrent_; }

    void Release() {
        if (const auto release = std::exchange(release_, {})) {
            release();
        }
    }

private:
    std::shared_ptr<Torrent> torrent_;
    std::function<void()> release_;
};

}  // namespace tovrel::swarm
