/*
 * Opens and drives TCP connections whose waits all obey a context. `Dial` resolves the host, tries
 * its addresses one after another and keeps the first that connects. Descriptors are non-blocking,
 * so connecting, reading and writing wait in `Poll`, never in the system call itself.
 */
#include "remote/Socket.h"

#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <thread>

#include <fmt/core.h>

#include "base/Queue.h"
#include "http/Url.h"

namespace tovrel::remote {

namespace {

constexpr Duration kDialLimit = 15s;
/// An address that does not answer must leave time for the others.
constexpr Duration kLimitWithAddressesLeft = 4s;

using Addresses = std::shared_ptr<addrinfo>;

Result<Addresses> LookUp(const std::string& host, std::int64_t port, int flags) {
    // The port is passed as decimal digits, so no service name needs to be looked up.
    const addrinfo hints{.ai_flags = flags | AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (const int code = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found)) {
        return Fail(fmt::format("lookup {}: {}", host, ::gai_strerror(code)));
    }
    // The deleter frees the whole linked list at once, so its nodes are valid only while an
    // `Addresses` is held.
    return Addresses(found, ::freeaddrinfo);
}

Result<Addresses> Resolve(const Context& context, const std::string& host, std::int64_t port) {
    if (auto numeric = LookUp(host, port, AI_NUMERICHOST)) {
        return numeric;
    }
    // The system's lookup cannot be interrupted, so it runs on a thread that may outlive this call. Nothing waits for
    // that thread, not even the end of the process: a quit must not wait on a name server that does not answer. It
    // holds only copies and the queue that it answers in.
    const auto answer = std::make_shared<Queue<Result<Addresses>>>();
    std::thread([=] { answer->TryPush(LookUp(host, port, 0)); }).detach();
    auto addresses = answer->Pop(context);
    return addresses ? std::move(*addresses) : Fail(context.Err());
}

Result<Descriptor> ConnectTo(const Context& context, const addrinfo& address, std::string_view name) {
    Descriptor descriptor(::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!descriptor ||
        (::connect(descriptor.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS)) {
        return Fail(Error::System(errno, "connect to", name));
    }
    // Stands if the wait ends before the socket is ready, so that case reads as a timeout.
    // Otherwise SO_ERROR replaces it with 0 for a connection or with the cause, such as
    // ECONNREFUSED.
    int code = ETIMEDOUT;
    socklen_t length = sizeof code;
    if (Poll(context, descriptor.get(), POLLOUT)) {
        ::getsockopt(descriptor.get(), SOL_SOCKET, SO_ERROR, &code, &length);
    }
    if (code != 0) {
        return Fail(Error::System(code, "connect to", name));
    }
    const int on = 1;
    ::setsockopt(descriptor.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return descriptor;
}

std::string NumericHost(const addrinfo& address) {
    char host[NI_MAXHOST] = {};
    ::getnameinfo(address.ai_addr, address.ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}

}  // namespace

Result<Socket> Socket::Dial(const Context& context, const std::string& host, std::int64_t port) {
    const CancelScope dialing(context, kDialLimit);
    TRY_ASSIGN(const Addresses addresses, Resolve(dialing.context(), host, port));
    for (const addrinfo* address = addresses.get();; address = address->ai_next) {
        // With three silent addresses, the first two get 4 s each and the last what then remains
        // of the 15 s, about 7 s.
        const CancelScope attempt(dialing.context(), address->ai_next ? kLimitWithAddressesLeft : kDialLimit);
        auto descriptor = ConnectTo(attempt.context(), *address, http::JoinHostPort(host, port));
        if (descriptor) {
            return Socket(std::move(*descriptor), NumericHost(*address));
        }
        // Checks the caller's context, not the attempt's: a slow address moves on to the next,
        // while a cancellation by the caller ends the loop.
        TRY(context.Check());
        if (!address->ai_next) {
            return Fail(descriptor.error());
        }
    }
}

Result<std::size_t> Socket::Read(const Context& context, std::span<char> buffer) {
    while (true) {
        TRY(Poll(context, descriptor(), POLLIN));
        if (const ssize_t count = ::recv(descriptor(), buffer.data(), buffer.size(), 0); count >= 0) {
            return static_cast<std::size_t>(count);
        }
        // Readiness can be gone by the time of the call, and a signal can interrupt it; both mean
        // waiting again.
        if (errno != EAGAIN && errno != EINTR) {
            return Fail(Error::System(errno, "read from", peer_));
        }
    }
}

Result<void> Socket::Write(const Context& context, std::string_view bytes) {
    while (!bytes.empty()) {
        TRY(Poll(context, descriptor(), POLLOUT));
        // The kernel may take only part of the bytes, so the loop goes on with the rest.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        if (const ssize_t count = ::send(descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL); count >= 0) {
            bytes.remove_prefix(count);
        } else if (errno != EAGAIN && errno != EINTR) {
            return Fail(Error::System(errno, "write to", peer_));
        }
    }
    return {};
}

bool Socket::Readable() const {
    pollfd watched{.fd = descriptor(), .events = POLLIN};
    // The zero timeout makes this a mere look that never waits.
    return ::poll(&watched, 1, 0) > 0;
}

// Wakes the waiting threads but leaves the descriptor open, so its number cannot be reused while
// they still hold it.
void Socket::Shutdown() const {
    ::shutdown(descriptor(), SHUT_RDWR);
}

}  // namespace tovrel::remote
