/*
 * Runs one task that accepts connections and one more for each connection admitted. Admit counts a
 * connection in all and for its peer under the mutex, and the Slot it returns travels into the
 * connection's task and undoes the count when destroyed. Cancelling the task group ends the accept
 * loop and, through the context, the connections.
 */
#include "http/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/ServerConnection.h"
#include "platform/SocketOwner.h"

namespace tovrel::http {

namespace {

// Accepting fails when the process is out of descriptors, which passes as connections end.
constexpr auto kAcceptRetryDelay = 50ms;

/// The peer's address without its port; empty when it cannot be told.
std::string PeerAddress(const Descriptor& socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket.get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return {};
    }
    // Sized for the longest IPv6 text, which also holds an IPv4 address.
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = peer.ss_family == AF_INET6
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(peer).sin_addr);
    return ::inet_ntop(peer.ss_family, address, text, sizeof text) ? text : "";
}

}  // namespace

Server::Slot::~Slot() {
    // A moved-from slot has no server and gives nothing back, so each place is returned once,
    // however often the slot moves.
    if (!server_) {
        return;
    }
    const std::lock_guard lock(server_->mutex_);
    --server_->connections_;
    if (const auto found = server_->connectionsByPeer_.find(peer_); found != server_->connectionsByPeer_.end()) {
        // Dropping empty entries keeps the map to peers that are connected now, instead of growing
        // with each address ever seen.
        if (--found->second == 0) {
            server_->connectionsByPeer_.erase(found);
        }
    }
}

Server::Server(Listener listener, Handler handler, ServerOptions options)
    : origin_("http://" + listener.Authority()),
      handler_(std::move(handler)),
      options_(std::move(options)),
      tasks_(options_.context) {
    // tasks_ is the last member, so the task finds the others ready here, and on destruction the
    // group goes before the mutex and counts that slots use. The origin was read from the listener
    // before this move.
    tasks_.Spawn([this, listener = std::move(listener)]() mutable { AcceptConnections(listener); });
}

void Server::Close() {
    tasks_.Cancel();
    tasks_.Wait();
}

void Server::AcceptConnections(Listener& listener) {
    const Context& context = tasks_.context();
    // A cancelled Accept also comes back as an error; this test is what then ends the loop.
    while (!context.Done()) {
        auto socket = listener.Accept(context);
        if (!socket) {
            std::ignore = context.Sleep(kAcceptRetryDelay);
            continue;
        }
        auto slot = Admit(*socket);
        // The refused socket closes as it goes out of scope.
        if (!slot) {
            continue;
        }
        // Without a thread, the connection is closed with its task, unrun.
        std::ignore = tasks_.TrySpawn([this, socket = std::move(*socket), slot = std::move(*slot)]() mutable {
            ServerConnection(tasks_.context(), std::move(socket), options_).Serve(handler_);
        });
    }
}

std::optional<Server::Slot> Server::Admit(const Descriptor& socket) {
    if (options_.thisUserOnly && platform::PeerOwner(socket.get()) != ::geteuid()) {
        return std::nullopt;
    }
    std::string peer = PeerAddress(socket);
    const std::lock_guard lock(mutex_);
    // A lookup by find leaves no entry behind for a peer that is refused. Peers without a known
    // address share the empty key, and so one bound.
    const auto found = connectionsByPeer_.find(peer);
    const std::size_t fromPeer = found == connectionsByPeer_.end() ? 0 : found->second;
    if (connections_ >= options_.connections || fromPeer >= options_.connectionsPerPeer) {
        return std::nullopt;
    }
    // Adding the map entry can throw, so it comes before the total, which then stays right.
    ++connectionsByPeer_[peer];
    ++connections_;
    return Slot(*this, std::move(peer));
}

}  // namespace tovrel::http
