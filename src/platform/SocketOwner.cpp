/*
 * Finds which local user holds the far end of a TCP connection. PeerOwner turns both ends of the
 * socket into Endpoints and swaps their roles, because the peer's local end is our remote one. It
 * asks the kernel over netlink first, and reads the /proc tables only if that query could not be
 * completed. Throughout, an Endpoint keeps its address in network byte order and its port in host
 * order, with unused address bytes zero, so that plain equality works.
 */
#include "platform/SocketOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "base/Descriptor.h"
#include "base/FileSystem.h"
#include "base/Text.h"

namespace tovrel::platform {

namespace {

// The tables list every TCP socket of the network namespace; a busy machine has thousands.
constexpr std::size_t kTableLimit = 64 * 1024 * 1024;
// Bounds the wait for the netlink answer; when it runs out, the lookup counts as failed and the
// tables are read.
constexpr auto kAnswerLimit = std::chrono::seconds(1);

// Gives nothing for families other than IPv4 and IPv6, such as Unix sockets.
std::optional<Endpoint> EndpointOf(const sockaddr_storage& storage) {
    Endpoint endpoint{.family = storage.ss_family};
    if (storage.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        std::memcpy(endpoint.address.data(), &v4.sin_addr, sizeof v4.sin_addr);
        endpoint.port = ntohs(v4.sin_port);
        return endpoint;
    }
    if (storage.ss_family != AF_INET6) {
        return std::nullopt;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
    endpoint.port = ntohs(v6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        // Such a peer is an IPv4 socket, listed with those.
        endpoint.family = AF_INET;
        std::memcpy(endpoint.address.data(), v6.sin6_addr.s6_addr + 12, 4);
    } else {
        std::memcpy(endpoint.address.data(), v6.sin6_addr.s6_addr, 16);
    }
    return endpoint;
}

std::size_t AddressBytes(int family) {
    return family == AF_INET ? 4 : 16;
}

// Absent is the kernel's answer that there is no such socket, and it is final. Failed means that
// no usable answer came, which sends PeerOwner to the tables.
enum class Lookup { Found, Absent, Failed };

/// Asks the socket diagnostics for the one socket whose local end is `peer` and whose remote end is `ours`.
Lookup AskDiagnostics(const Endpoint& peer, const Endpoint& ours, uid_t& owner) {
    const Descriptor netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) {
        return Lookup::Failed;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    // The length covers header and request, 16 + 56 = 72 bytes. NLM_F_REQUEST without a dump flag
    // asks for a single socket rather than a listing.
    message.header = {.nlmsg_len = sizeof message, .nlmsg_type = SOCK_DIAG_BY_FAMILY, .nlmsg_flags = NLM_F_REQUEST};
    auto& request = message.request;
    request.sdiag_family = static_cast<std::uint8_t>(peer.family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0U;
    // The request wants ports in network order, so the host-order ports are swapped back. The
    // addresses are in network order already.
    request.id.idiag_sport = htons(peer.port);
    request.id.idiag_dport = htons(ours.port);
    // An IPv4 address fills the first 4 bytes; the other 12 stay zero from the initialisation of
    // the message.
    std::memcpy(request.id.idiag_src, peer.address.data(), AddressBytes(peer.family));
    std::memcpy(request.id.idiag_dst, ours.address.data(), AddressBytes(ours.family));
    // Both halves set to this value tell the kernel not to compare a socket cookie, which is
    // unknown here.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{.nl_family = AF_NETLINK};
    if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message)) {
        return Lookup::Failed;
    }
    const CancelScope patience({}, kAnswerLimit);
    if (!Poll(patience.context(), netlink.get(), POLLIN)) {
        return Lookup::Failed;
    }
    // The bytes are read as netlink headers below, so the buffer needs their alignment.
    alignas(nlmsghdr) std::array<char, 8192> answer;
    const auto length = RetryInterrupted([&] { return ::recv(netlink.get(), answer.data(), answer.size(), 0); });
    if (length <= 0) {
        return Lookup::Failed;
    }
    // Signed, because NLMSG_NEXT subtracts the padded message length, which can exceed what is
    // left.
    auto remaining = static_cast<int>(length);
    for (auto* header = reinterpret_cast<nlmsghdr*>(answer.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // The length is tested before the error field is read. ENOENT means no such socket;
            // other codes, such as a refused or unsupported request, leave the question open.
            return header->nlmsg_len >= NLMSG_LENGTH(sizeof *error) && error->error == -ENOENT ? Lookup::Absent
                                                                                               : Lookup::Failed;
        }
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
            return Lookup::Found;
        }
    }
    return Lookup::Failed;
}

/// "0100007F:1F90": words of the address in this computer's byte order, then the port.
std::optional<Endpoint> ParseTableEndpoint(std::string_view text) {
    const auto parts = Cut(text, ":");
    if (!parts || (parts->first.size() != 8 && parts->first.size() != 32)) {
        return std::nullopt;
    }
    Endpoint endpoint{.family = parts->first.size() == 8 ? AF_INET : AF_INET6};
    // Eight hex digits make one 4-byte word: one word for IPv4, four for IPv6. On a little-endian
    // machine "0100007F" is the number 0x0100007F, whose bytes in memory are 7F 00 00 01, that is
    // 127.0.0.1. Copying the number's memory therefore restores network order on either kind of
    // machine.
    for (std::size_t word = 0; word * 8 < parts->first.size(); ++word) {
        std::uint32_t value = 0;
        const char* begin = parts->first.data() + word * 8;
        if (std::from_chars(begin, begin + 8, value, 16).ptr != begin + 8) {
            return std::nullopt;
        }
        std::memcpy(endpoint.address.data() + word * 4, &value, sizeof value);
    }
    const char* end = parts->second.data() + parts->second.size();
    // The port is printed as a plain number, so it needs no swapping: "1F90" is 8080.
    if (parts->second.size() != 4 || std::from_chars(parts->second.data(), end, endpoint.port, 16).ptr != end) {
        return std::nullopt;
    }
    return endpoint;
}

// The IPv6 form of an IPv4 endpoint: ten zero bytes, two of 0xff, then the 4 address bytes. It
// undoes what EndpointOf does to a mapped address.
Endpoint Mapped(const Endpoint& v4) {
    Endpoint v6{.family = AF_INET6, .port = v4.port};
    v6.address[10] = 0xff;
    v6.address[11] = 0xff;
    std::memcpy(v6.address.data() + 12, v4.address.data(), 4);
    return v6;
}

std::optional<uid_t> AskTables(const Endpoint& peer, const Endpoint& ours) {
    const bool v4 = peer.family == AF_INET;
    if (auto table = ReadFile(v4 ? "/proc/net/tcp" : "/proc/net/tcp6", kTableLimit)) {
        if (auto owner = FindSocketOwner(*table, peer, ours)) {
            return owner;
        }
    }
    if (!v4) {
        return std::nullopt;
    }
    // A program may reach an IPv4 address through an IPv6 socket. The kernel lists that socket in
    // the IPv6 table under mapped addresses, so both ends are converted before the search.
    auto table = ReadFile("/proc/net/tcp6", kTableLimit);
    return table ? FindSocketOwner(*table, Mapped(peer), Mapped(ours)) : std::nullopt;
}

}  // namespace

std::optional<uid_t> PeerOwner(int socket) {
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) {
        return std::nullopt;
    }
    const auto ours = EndpointOf(local);
    const auto peer = EndpointOf(remote);
    // Compared after EndpointOf has unmapped the addresses. The later steps take the family from
    // the peer and rely on both ends sharing it.
    if (!ours || !peer || ours->family != peer->family) {
        return std::nullopt;
    }
    uid_t owner = 0;
    switch (AskDiagnostics(*peer, *ours, owner)) {
        case Lookup::Found: return owner;
        case Lookup::Absent: return std::nullopt;
        case Lookup::Failed: return AskTables(*peer, *ours);
    }
    return std::nullopt;
}

std::optional<uid_t> FindSocketOwner(std::string_view table, const Endpoint& local, const Endpoint& remote) {
    constexpr std::size_t kLocalField = 1;
    constexpr std::size_t kRemoteField = 2;
    // Counted in the data lines, where the queue sizes and the timer are pairs joined by a colon
    // and so form one field each. The heading has more words and does not line up.
    constexpr std::size_t kUserField = 7;
    for (const std::string_view line : Split(table, "\n")) {
        std::vector<std::string_view> fields;
        for (const std::string_view field : Split(TrimSpace(line), " ")) {
            // Columns are padded with runs of spaces, which split into empty pieces that would
            // shift the field numbers.
            if (!field.empty()) {
                fields.push_back(field);
            }
        }
        // The heading does not parse as an endpoint, and an empty result differs from a real
        // endpoint, so it is skipped like other lines.
        if (fields.size() <= kUserField || ParseTableEndpoint(fields[kLocalField]) != local ||
            ParseTableEndpoint(fields[kRemoteField]) != remote) {
            continue;
        }
        uid_t owner = 0;
        const std::string_view text = fields[kUserField];
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, owner);
        // The first matching line decides; a malformed user field there ends the search with
        // nothing.
        return error == std::errc() && stop == end ? std::optional(owner) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tovrel::platform
