/*
 * Attaches a plugin to each peer connection and keeps, in one map under a mutex, the request count
 * each peer gives in its extension handshake. Plugins hold only a weak pointer, so they do nothing
 * once the owner is gone. Entries are keyed by plugin address and so have to go on disconnect,
 * before another plugin can get the same address.
 */
#include "swarm/RequestLimits.h"

#include <algorithm>

#include <libtorrent/peer_connection_handle.hpp>

namespace tovrel::swarm {

class RequestLimits::Peer final : public lt::peer_plugin {
public:
    explicit Peer(std::weak_ptr<RequestLimits> limits) : limits_(std::move(limits)) {}

    bool on_extension_handshake(const lt::bdecode_node& handshake) override {
        if (const auto limits = limits_.lock()) {
            limits->Note(this, handshake.dict_find_int_value("reqq", 0));
        }
        return true;
    }

    void on_disconnect(const lt::error_code&) override {
        if (const auto limits = limits_.lock()) {
            limits->Forget(this);
        }
    }

private:
    const std::weak_ptr<RequestLimits> limits_;
};

TorrentExtension RequestLimits::Extension() {
    return ForEachPeer(
        [weak = weak_from_this()](const lt::peer_connection_handle&) { return std::make_shared<Peer>(weak); });
}

std::optional<std::int64_t> RequestLimits::fewest() const {
    const std::lock_guard lock(mutex_);
    const auto least = std::ranges::min_element(taken_, {}, [](const auto& peer) { return peer.second; });
    return least == taken_.end() ? std::nullopt : std::optional(least->second);
}

void RequestLimits::Note(const Peer* peer, std::int64_t requests) {
    const std::lock_guard lock(mutex_);
    if (requests > 0) {
        taken_[peer] = requests;
    } else {
        // A handshake without the number arrives here as 0, so it also drops what an earlier
        // handshake said.
        taken_.erase(peer);
    }
}

void RequestLimits::Forget(const Peer* peer) {
    const std::lock_guard lock(mutex_);
    taken_.erase(peer);
}

}  // namespace tovrel::swarm
