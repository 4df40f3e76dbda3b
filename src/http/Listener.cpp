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

}  // namespace

Listener::Listener(Descriptor socket, std::string address, int port)
    : socket_(std::move(socket)), address_(std::move(address)), port_(port) {}

Result<Listener> Listener::Open(const std::string& address, int port) {
    const std::string subject = fmt::format("{}:{}", address, port);
    sockaddr_in local{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(port))};
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        return Fail(Error::System(EINVAL, "listen", subject));
    }
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        return Fail(Error::System(errno, "listen", subject));
    }
    Enable(socket, SOL_SOCKET, SO_REUSEADDR);

    auto* const generic = reinterpret_cast<sockaddr*>(&local);
    socklen_t length = sizeof local;
    if (::bind(socket.get(), generic, length) != 0 || ::listen(socket.get(), SOMAXCONN) != 0 ||
        ::getsockname(socket.get(), generic, &length) != 0) {
        return Fail(Error::System(errno, "listen", subject));
    }
    return Listener(std::move(socket), address, ntohs(local.sin_port));
}

std::string Listener::Authority() const {
    return fmt::format("{}:{}", address_, port_);
}

Result<Descriptor> Listener::Accept(const Context& context) {
    while (true) {
        TRY(Poll(context, socket_.get(), POLLIN));
        Descriptor connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            Enable(connection, IPPROTO_TCP, TCP_NODELAY);
            // Writes have no time-out, so this is what notices a receiver that was switched off.
            Enable(connection, SOL_SOCKET, SO_KEEPALIVE);
            return connection;
        }
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            return Fail(Error::System(errno, "accept", Authority()));
        }
    }
}

}  // namespace tovrel::http
