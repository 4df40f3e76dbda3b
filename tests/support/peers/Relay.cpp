/*
 * Passes TCP connections on to a port on loopback and delays the bytes in both directions. Accept
 * starts a Join task for each client, and Join runs one Forward per direction. Forward reads on
 * its own thread and queues parcels with a due time for a sender task. Tests can hold the flow, or
 * cut the open connections while the listener goes on.
 */
#include "support/peers/Relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <fmt/core.h>

#include "base/Number.h"
#include "base/Queue.h"
#include "base/Text.h"
#include "support/Must.h"

namespace tovrel::inline support {

namespace {

constexpr std::size_t kParcelSize = 64 * kKiB;
// With full parcels, this allows 16 MiB to wait in each direction.
constexpr std::size_t kParcelsUnderWay = 256;

struct Parcel {
    TimePoint due;
    std::string bytes;
};

sockaddr_in Loopback(int port) {
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

// Without TCP_NODELAY, the kernel could hold back small writes and add a delay beyond the one
// asked for.
Descriptor NewSocket() {
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

}  // namespace

// The delay applies once each way, so a round trip of 100 ms holds each parcel for 50 ms. Port 0
// lets the kernel choose, and getsockname reads the choice back before Accept starts.
Relay::Relay(int target, Duration roundTrip, Protocol protocol, const std::string& listening)
    : target_(target), delay_(roundTrip / 2), protocol_(protocol), listener_(NewSocket()) {
    sockaddr_in address = Loopback(0);
    if (::inet_pton(AF_INET, listening.c_str(), &address.sin_addr) != 1) {
        Abort("not an IPv4 address: " + listening);
    }
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (::bind(listener_.get(), generic, length) != 0 || ::listen(listener_.get(), SOMAXCONN) != 0 ||
        ::getsockname(listener_.get(), generic, &length) != 0) {
        Abort(Error::System(errno, "listen").text());
    }
    port_ = ntohs(address.sin_port);
    tasks_.Spawn([this] { Accept(); });
}

// Only the reading side waits for the release, so parcels already queued still go out.
void Relay::SetHeld(bool held) {
    std::lock_guard lock(heldMutex_);
    held_ = held;
    released_.NotifyAll();
}

void Relay::Cut() {
    // Accept takes the same lock, so a new connection belongs wholly to the old scope or to the
    // new one.
    std::lock_guard lock(mutex_);
    connections_ = CancelScope();
}

void Relay::Accept() {
    while (Poll(tasks_.context(), listener_.get(), POLLIN)) {
        Descriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ++accepted_;
        std::lock_guard lock(mutex_);
        CancelScope connection(connections_.context());
        // The connection ends with a Cut or with the relay's own tasks, whichever comes first.
        connection.EndWith(tasks_.context());
        tasks_.Spawn([this, client = std::move(client), connection = std::move(connection)] {
            Join(client, connection.context());
        });
    }
}

void Relay::Join(const Descriptor& client, const Context& connection) {
    const Descriptor server = NewSocket();
    const sockaddr_in address = Loopback(target_);
    if (::connect(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return;
    }
    // The blocking recv and send calls in Forward do not watch the context; shutting both sockets
    // down is what wakes them.
    const Subscription cut = connection.OnDone([&] {
        ::shutdown(client.get(), SHUT_RDWR);
        ::shutdown(server.get(), SHUT_RDWR);
    });
    // Declared last, so it is destroyed before the sockets and the subscription that its task
    // depends on.
    TaskGroup upstream;
    upstream.Spawn([&] { Forward(client.get(), server.get(), connection); });
    Forward(server.get(), client.get(), connection);
}

std::string Relay::Divert(std::string bytes, std::unique_ptr<Relay>& dataRelay) const {
    if (protocol_ != Protocol::Ftp || !bytes.starts_with("229 ")) {
        return bytes;
    }
    // In "229 Entering Extended Passive Mode (|||50000|)" the piece at index 3 is "50000". The
    // reply then names the new relay's port, so the data connection is delayed as well. Only a
    // reply at the start of a received chunk is noticed.
    const std::string_view port = Split(bytes, "|").at(3);
    dataRelay = std::make_unique<Relay>(ParseNumber<int>(port).value(), 2 * delay_);
    return ReplaceAll(bytes, fmt::format("|{}|", port), fmt::format("|{}|", dataRelay->port()));
}

void Relay::Forward(int from, int to, const Context& connection) {
    // Declared before the sender, so it outlives it. A later 229 reply replaces the earlier data
    // relay.
    std::unique_ptr<Relay> dataRelay;
    Queue<Parcel> line(kParcelsUnderWay);
    TaskGroup sender;
    sender.Spawn([&] {
        while (const auto parcel = line.Pop({})) {
            // Waiting for a due time, not for a fixed span, keeps delays from adding up: with 50
            // ms, parcels read at 0 and 10 ms leave at 50 and 60 ms.
            std::this_thread::sleep_until(parcel->due);
            if (::send(to, parcel->bytes.data(), parcel->bytes.size(), MSG_NOSIGNAL) < 0) {
                break;
            }
        }
        // After a failed send, this makes the reader's next Push fail. The shutdown passes on the
        // end of the stream while the other direction can continue.
        line.Close();
        ::shutdown(to, SHUT_WR);
    });
    std::string buffer(kParcelSize, '\0');
    const auto awaitRelease = [&] {
        std::unique_lock lock(heldMutex_);
        return released_.Wait(connection, lock, [this] { return !held_; }).has_value();
    };
    for (ssize_t count = 0; (count = ::recv(from, buffer.data(), buffer.size(), 0)) > 0;) {
        // The chunk just read is kept during a hold and gets its due time only after the release,
        // so it still waits the full delay.
        if (!awaitRelease()) {
            break;
        }
        if (!silent_ && !line.Push({}, {Clock::now() + delay_, Divert(buffer.substr(0, count), dataRelay)})) {
            break;
        }
    }
    line.Close();
}

}  // namespace tovrel::inline support
