#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrel::platform {

/// One end of a TCP connection.
struct Endpoint {
    /// AF_INET or AF_INET6.
    int family = 0;
    /// As on the wire: the first 4 bytes for IPv4, all 16 for IPv6.
    std::array<unsigned char, 16> address{};
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

/// The user who owns the socket at the other end of an accepted TCP connection, when that socket is one of this
/// computer's: the kernel's word, asked of the socket diagnostics and, where those cannot be asked, of the table of TCP
/// sockets. None for a peer on another computer, one that has gone, or when neither can be read.
std::optional<uid_t> PeerOwner(int socket);

/// The user of the socket whose local end is `local` and whose remote end is `remote`, in the text of the kernel's
/// table of TCP sockets (of IPv4 or IPv6), whose addresses are words in this computer's byte order. None when no line
/// matches or the matching line is malformed.
std::optional<uid_t> FindSocketOwner(std::string_view table, const Endpoint& local, const Endpoint& remote);

}  // namespace tovrel::platform
