#pragma once

#include <string>

#include "base/Encoding.h"

namespace tovrel::swarm {

/// What names a torrent: the raw bytes of its version-1 hash, its version-2 hash, or both. An absent one is empty.
struct InfoHash {
    static constexpr std::size_t kShortSize = 20;

    bool operator==(const InfoHash&) const = default;

    /// The 40 digits that name the torrent's source and its saved files.
    std::string Hex() const { return EncodeHex(v1.empty() ? v2.substr(0, kShortSize) : v1); }

    /// A link may give only one of a hybrid torrent's two hashes.
    bool NamesSameTorrent(const InfoHash& other) const {
        return (!v1.empty() && v1 == other.v1) || (!v2.empty() && v2 == other.v2);
    }

    std::string v1;
    std::string v2;
};

}  // namespace tovrel::swarm
