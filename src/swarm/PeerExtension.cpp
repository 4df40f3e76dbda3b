/*
 * Adapts a per-connection factory to the engine's plugin interface: the function that ForEachPeer
 * returns makes one Plugin per call, which consults the factory for BitTorrent connections only.
 */
#include "swarm/PeerExtension.h"

#include <libtorrent/peer_connection_handle.hpp>

namespace tovrel::swarm {
namespace {

class Plugin final : public lt::torrent_plugin {
public:
    explicit Plugin(const NewPeer& newPeer) : newPeer_(newPeer) {}

    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& connection) override {
        return connection.type() == lt::connection_type::bittorrent ? newPeer_(connection) : nullptr;
    }

private:
    // A copy, so the plugin does not depend on the function that made it.
    const NewPeer newPeer_;
};

}  // namespace

TorrentExtension ForEachPeer(NewPeer newPeer) {
    return [newPeer = std::move(newPeer)](const lt::torrent_handle&, lt::client_data_t) {
        return std::make_shared<Plugin>(newPeer);
    };
}

}  // namespace tovrel::swarm
