/*
 * Answers two routing questions from the kernel's own state. LocalAddressToward connects a
 * datagram socket and reads back the local address that the kernel picked for it.
 * DefaultRouteInterface scans the text of the IPv4 routing table, with ParseHex reading its
 * columns, and turns the matching interface name into an index. The two share no state.
 */
#include "platform/Route.h"

#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <optional>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/Descriptor.h"
#include "base/FileSystem.h"
#include "base/Text.h"

namespace tovrel::platform {

namespace {

// Accepts a text only when all of it is hexadecimal. The table's heading "Destination" starts with
// the digits "De" but stops at "s", so it gives nothing; empty text fails too.
std::optional<unsigned long> ParseHex(std::string_view text) {
    unsigned long number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number, 16);
    return error == std::errc() && stop == end ? std::optional(number) : std::nullopt;
}

}  // namespace

Result<std::string> LocalAddressToward(const std::string& address, const std::string& port) {
    // The numeric flags forbid name lookups, so a host name fails here instead of causing DNS
    // traffic.
    const addrinfo hints{.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV, .ai_socktype = SOCK_DGRAM};
    addrinfo* peer = nullptr;
    if (const int status = getaddrinfo(address.c_str(), port.c_str(), &hints, &peer); status != 0) {
        return Fail(fmt::format("lookup {}: {}", address, gai_strerror(status)));
    }
    const Defer release([peer] { freeaddrinfo(peer); });

    // Connecting a datagram socket only chooses its route.
    const Descriptor probe(socket(peer->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_storage storage{};
    auto* local = reinterpret_cast<sockaddr*>(&storage);
    // Goes in as the room available and comes back as the length of the address, which getnameinfo
    // needs.
    socklen_t size = sizeof storage;
    if (!probe || connect(probe.get(), peer->ai_addr, peer->ai_addrlen) != 0 ||
        getsockname(probe.get(), local, &size) != 0) {
        return Fail(Error::System(errno, "connect", address));
    }

    char text[NI_MAXHOST];
    if (const int status = getnameinfo(local, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST); status != 0) {
        return Fail(gai_strerror(status));
    }
    return std::string(text);
}

unsigned DefaultRouteInterface() {
    // Iface Destination Gateway Flags …, the addresses in hex.
    const auto table = ReadFile("/proc/net/route", 1 << 20);
    if (!table) {
        return 0;
    }
    for (const std::string_view line : Split(*table, "\n")) {
        const auto fields = Fields(line);
        if (fields.size() < 4) {
            continue;
        }
        const auto destination = ParseHex(fields[1]);
        const auto flags = ParseHex(fields[3]);
        // Flags "0003" hold both RTF_UP (1) and RTF_GATEWAY (2), while "0001" is a route without a
        // gateway and is passed over. The first match wins; metrics are not compared.
        if (destination && flags && *destination == 0 && (*flags & RTF_UP) && (*flags & RTF_GATEWAY)) {
            return if_nametoindex(std::string(fields[0]).c_str());
        }
    }
    return 0;
}

}  // namespace tovrel::platform
