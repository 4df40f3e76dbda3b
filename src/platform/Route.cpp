#include "platform/Route.h"

#include <netdb.h>
#include <sys/socket.h>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/Descriptor.h"

namespace tovrel::platform {

Result<std::string> LocalAddressToward(const std::string& address, const std::string& port) {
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

}  // namespace tovrel::platform
