#pragma once

#include <memory>
#include <string>

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>

#include "swarm/PieceCache.h"

namespace tovrel::swarm {

/// The engine's disk: it keeps pieces in the cache, and never creates a file that a torrent names. Its work runs beside
/// the engine's network thread, to which the results are posted.
std::unique_ptr<lt::disk_interface> MakePieceStorage(lt::io_context& network, std::shared_ptr<PieceCache> cache);

/// A torrent's save path is all that the engine passes on to its disk. This one says whose drafts it writes.
std::string SavePathOfAttempt(const std::string& attempt);

/// What a torrent is called in the cache, given the one hash by which the engine knows it.
std::string KeyOfTorrent(const lt::sha1_hash& hash);

}  // namespace tovrel::swarm
