/*
 * Recognises magnet links and has the engine parse them, then copies the hash, trackers, web seeds
 * and peers into plain values.
 */
#include "swarm/Magnet.h"

#include <libtorrent/magnet_uri.hpp>

#include "base/Text.h"
#include "swarm/EngineTypes.h"

namespace tovrel::swarm {
namespace {

constexpr std::string_view kScheme = "magnet:";

}  // namespace

bool IsMagnet(std::string_view text) {
    return EqualIgnoringCase(TrimSpace(text).substr(0, kScheme.size()), kScheme);
}

// The trimmed text must be at least as long as the scheme, which IsMagnet ensures, since substr
// throws when it starts past the end.
Result<Magnet> ParseMagnet(std::string_view text) {
    // The engine knows the scheme in lower case only.
    const std::string link = std::string(kScheme).append(TrimSpace(text).substr(kScheme.size()));
    lt::error_code error;
    const lt::add_torrent_params parsed = lt::parse_magnet_uri(link, error);
    // A missing hash is let through to the check below, which has its own message for it.
    if (error && error != lt::errors::missing_info_hash_in_uri) {
        return Fail(FromEngine(error).Wrap("Invalid magnet link: "));
    }

    Magnet magnet{.hash = FromEngine(parsed.info_hashes), .trackers = parsed.trackers, .webSeeds = parsed.url_seeds};
    if (magnet.hash == InfoHash{}) {
        return Fail("Magnet link has no valid torrent hash");
    }
    for (const lt::tcp::endpoint& peer : parsed.peers) {
        magnet.peers.push_back(FormatAddress(peer));
    }
    return magnet;
}

}  // namespace tovrel::swarm
