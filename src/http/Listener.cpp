/*
 * Opens a listening socket on a numeric address and hands out accepted connections. Open goes
 * through parsing, binding and listening, and reads the bound port back, so that Authority can
 * name it even when the system chose it. Accept alternates between waiting under a context and a
 * non-blocking accept, and passes over errors that concern a single attempt.
 */
#include "http/Listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <fmt/core.h>

namespace tovrel::http {

namespace {

void Enable(const Descriptor& socket, int level, int option) {
    const int on = 1;
    ::setsockopt(socket.get(), level, option, &on, sizeof on);
}

// A dotted IPv4 address has no colon, while an IPv6 address has at least two.
bool IsVersion6(const std::string& address) {
    return address.find(':') != std::string::npos;
}

// An IPv6 address is bracketed, so that its colons are not taken for the port's.
std::string HostAndPort(const std::string& address, int port) {
    return IsVersion6(address) ? fmt::format("[{}]:{}", address, port) : fmt::format("{}:{}", address, port);
}

}  // namespace

Listener::Listener(Descriptor socket, std::string address, int port)
    : socket_(std::move(socket)), address_(std::move(address)), port_(port) {}

Result<Listener> Listener::Open(const std::string& address, int port) {
    const bool version6 = IsVersion6(address);
    const std::string subject = HostAndPort(address, port);
    const auto wanted = htons(static_cast<std::uint16_t>(port));
    sockaddr_storage storage{};
    socklen_t length = 0;
    int parsed = 0;
    if (version6) {
        auto& local = reinterpret_cast<sockaddr_in6&>(storage);
        local = {.sin6_family = AF_INET6, .sin6_port = wanted};
        parsed = ::inet_pton(AF_INET6, address.c_str(), &local.sin6_addr);
        length = sizeof local;
    } else {
        auto& local = reinterpret_cast<sockaddr_in&>(storage);
        local = {.sin_family = AF_INET, .sin_port = wanted};
        parsed = ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        length = sizeof local;
    }
    // inet_pton takes numeric addresses only and returns 0 for text such as "localhost" without
    // setting errno, hence the explicit EINVAL.
    if (parsed != 1) {
        return Fail(Error::System(EINVAL, "listen", subject));
    }
    // The listening socket is non-blocking because a connection can vanish between the poll and
    // the accept, which would otherwise block where the context cannot end it.
    Descriptor socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        return Fail(Error::System(errno, "listen", subject));
    }
    // Has to come before bind; it lets a restarted program take its port again while old
    // connections are still in TIME_WAIT.
    Enable(socket, SOL_SOCKET, SO_REUSEADDR);

    auto* const generic = reinterpret_cast<sockaddr*>(&storage);
    // getsockname overwrites the storage with the address really bound. With port 0 this is where
    // the chosen port appears, so the port has to be read from the storage afterwards.
    if (::bind(socket.get(), generic, length) != 0 || ::listen(socket.get(), SOMAXCONN) != 0 ||
        ::getsockname(socket.get(), generic, &length) != 0) {
        return Fail(Error::System(errno, "listen", subject));
    }
    const auto bound = version6 ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                                : reinterpret_cast<const sockaddr_in&>(storage).sin_port;
    return Listener(std::move(socket), address, ntohs(bound));
}

std::string Listener::Authority() const {
    return HostAndPort(address_, port_);
}

Result<Descriptor> Listener::Accept(const Context& context) {
    while (true) {
        TRY(Poll(context, socket_.get(), POLLIN));
        // accept4 does not pass on the listener's non-blocking mode on Linux, so without
        // SOCK_NONBLOCK the new socket blocks.
        Descriptor connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            Enable(connection, IPPROTO_TCP, TCP_NODELAY);
            // Writes have no time-out, so this is what notices a receiver that was switched off.
            Enable(connection, SOL_SOCKET, SO_KEEPALIVE);
            return connection;
        }
        // These three mean that there is no connection to take this time, so the loop waits again.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            return Fail(Error::System(errno, "accept", Authority()));
        }
    }
}

}  // namespace tovrel::http
