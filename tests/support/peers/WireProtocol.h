#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <string_view>

/// The plain BitTorrent wire protocol, as the peers of our own speak it.
namespace tovrel::inline support::wire {

constexpr std::string_view kProtocol =
    "\x13"
    "BitTorrent protocol";
constexpr std::size_t kHandshakeSize = 68;
constexpr std::size_t kInfoHashOffset = 28;
constexpr std::size_t kInfoHashSize = 20;
/// In the last reserved byte of the handshake.
constexpr char kFastExtension = 0x04;
/// Far above a block, the largest message that a peer sends.
constexpr std::uint32_t kMaxMessage = 1 << 20;

enum Message : char {
    Choke = 0,
    Unchoke = 1,
    Interested = 2,
    Request = 6,
    Piece = 7,
    Cancel = 8,
    HaveAll = 14,
    HaveNone = 15,
    Reject = 16,
    Extended = 20,
};

inline void AppendNumber(std::string& bytes, std::uint32_t number) {
    const std::uint32_t big = htonl(number);
    bytes.append(reinterpret_cast<const char*>(&big), sizeof big);
}

inline std::uint32_t NumberAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t big = 0;
    bytes.substr(offset, sizeof big).copy(reinterpret_cast<char*>(&big), sizeof big);
    return ntohl(big);
}

/// A message with its length before it.
inline std::string Framed(Message kind, std::string_view payload = {}) {
    std::string bytes;
    AppendNumber(bytes, static_cast<std::uint32_t>(payload.size() + 1));
    bytes += static_cast<char>(kind);
    bytes += payload;
    return bytes;
}

}  // namespace tovrel::inline support::wire
