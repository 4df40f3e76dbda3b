/*
 * Converts error codes, torrent hashes and peer addresses between the engine's types and the
 * program's own, where an absent hash is an empty string and an address is text.
 */
#include "swarm/EngineTypes.h"

#include <fmt/core.h>

#include "base/Number.h"

namespace tovrel::swarm {

Error FromEngine(const lt::error_code& error) {
    return Error(error.message());
}

InfoHash FromEngine(const lt::info_hash_t& hashes) {
    return {.v1 = hashes.has_v1() ? hashes.v1.to_string() : "", .v2 = hashes.has_v2() ? hashes.v2.to_string() : ""};
}

// A hash that is present must be whole: the engine's types copy 20 bytes for v1 and 32 for v2 from
// the bare pointer, whatever the string's length.
lt::info_hash_t ToEngine(const InfoHash& hash) {
    return {hash.v1.empty() ? lt::sha1_hash() : lt::sha1_hash(hash.v1.data()),
            hash.v2.empty() ? lt::sha256_hash() : lt::sha256_hash(hash.v2.data())};
}

std::string FormatAddress(const lt::tcp::endpoint& endpoint) {
    const std::string host = endpoint.address().to_string();
    return fmt::format("{}:{}", endpoint.address().is_v6() ? "[" + host + "]" : host, endpoint.port());
}

std::optional<lt::tcp::endpoint> ParseAddress(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == text.npos) {
        return std::nullopt;
    }
    const std::string_view host = text.substr(0, colon);
    const bool bracketed = host.starts_with('[') && host.ends_with(']');

    lt::error_code error;
    const auto address = boost::asio::ip::make_address(bracketed ? host.substr(1, host.size() - 2) : host, error);
    const auto port = ParseNumber<std::uint16_t>(text.substr(colon + 1)).value_or(0);
    // Brackets must go with IPv6: in "::1:6881" the last colon cuts off 6881, but the bare host
    // "::1" is refused. A port that cannot be parsed became 0 above.
    if (error || address.is_v6() != bracketed || port == 0) {
        return std::nullopt;
    }
    return lt::tcp::endpoint(address, port);
}

}  // namespace tovrel::swarm
