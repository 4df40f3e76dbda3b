#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <libtorrent/error_code.hpp>
#include <libtorrent/info_hash.hpp>
#include <libtorrent/socket.hpp>

#include "base/Error.h"
#include "swarm/InfoHash.h"

// Conversions between our values and those of the BitTorrent engine, libtorrent. For this folder's sources only.
namespace tovrel::swarm {

Error FromEngine(const lt::error_code& error);

InfoHash FromEngine(const lt::info_hash_t& hashes);
lt::info_hash_t ToEngine(const InfoHash& hash);

/// "192.0.2.1:6881" or "[2001:db8::1]:6881".
std::string FormatAddress(const lt::tcp::endpoint& endpoint);
/// Empty unless the text is an IP address with a port other than 0.
std::optional<lt::tcp::endpoint> ParseAddress(std::string_view text);

}  // namespace tovrel::swarm
