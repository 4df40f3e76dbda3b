#pragma once

#include <optional>
#include <string>
#include <vector>

#include <libtorrent/fwd.hpp>

#include "base/Result.h"

// The engine silently rewrites names that it finds unsafe, so these read a torrent's info as its author wrote it.
namespace tovrel::swarm {

std::optional<std::string> TorrentName(const lt::bdecode_node& info);

/// The slash-separated paths of the files that are not padding, in the torrent's order. Fails on a path that is
/// absolute, leaves the torrent or occurs twice. Whether the info is well-formed is left to the engine.
Result<std::vector<std::string>> FilePaths(const lt::bdecode_node& info);

}  // namespace tovrel::swarm
