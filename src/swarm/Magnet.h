#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "swarm/InfoHash.h"

namespace tovrel::swarm {

/// What a magnet link says: which torrent, and where to look for it.
struct Magnet {
    InfoHash hash;
    std::vector<std::string> trackers;
    std::vector<std::string> webSeeds;
    /// Each as "192.0.2.1:6881" or "[2001:db8::1]:6881".
    std::vector<std::string> peers;
};

/// Whether the text, without its surrounding white space, begins with "magnet:" in any case.
bool IsMagnet(std::string_view text);

/// Takes a text for which `IsMagnet` holds. Fails unless it carries a hash that is not all zeros.
Result<Magnet> ParseMagnet(std::string_view text);

}  // namespace tovrel::swarm
