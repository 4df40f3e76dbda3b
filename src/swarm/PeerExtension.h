#pragma once

#include <functional>
#include <memory>

#include <libtorrent/extensions.hpp>

namespace tovrel::swarm {

/// What the engine takes as one torrent's extension, and calls on its network thread.
using TorrentExtension =
    std::function<std::shared_ptr<lt::torrent_plugin>(const lt::torrent_handle&, lt::client_data_t)>;

/// The extension of one of the torrent's connections, or none.
using NewPeer = std::function<std::shared_ptr<lt::peer_plugin>(const lt::peer_connection_handle&)>;

/// A torrent extension that gives each BitTorrent connection of its torrent what `newPeer` makes for it; web seeds get
/// nothing.
TorrentExtension ForEachPeer(NewPeer newPeer);

}  // namespace tovrel::swarm
