#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/Number.h"
#include "base/TaskGroup.h"
#include "http/Listener.h"
#include "http/ResponseWriter.h"
#include "http/ServerRequest.h"

namespace tovrel::http {

/// Answers one request, on its connection's task. A handler that writes nothing has answered 200 with no body.
using Handler = std::function<void(ResponseWriter& writer, const ServerRequest& request)>;

struct ServerOptions {
    /// The server stops when this ends.
    Context context;
    /// For a request to arrive whole: from the connection's start, or from the first byte of a later request.
    Duration requestLimit = 5s;
    /// How long a kept connection waits for its next request.
    Duration idleLimit = 30s;
    std::uint32_t headerBytes = 64 * kKiB;
    std::uint32_t bodyBytes = 1 * kMiB;
    /// Connections served at once, in all and from one peer address. One over either bound is closed as it is
    /// accepted, before anything is spent on it.
    std::size_t connections = 64;
    std::size_t connectionsPerPeer = 64;
    /// Serves only connections from sockets of this computer that this user owns, as the kernel tells; any other is
    /// closed as it is accepted.
    bool thisUserOnly = false;
};

/// An HTTP/1.1 server with a task per connection, within the bounds of its options. The answers of those connections
/// run at once, and writing one has no time-out, because a player may pause for an hour. A malformed request gets a 4xx
/// and loses its connection. A connection for which no thread can be made is closed; the server goes on.
class Server {
public:
    /// Starts serving at once.
    Server(Listener listener, Handler handler, ServerOptions options = {});

    /// Such as "http://127.0.0.1:4321".
    const std::string& origin() const { return origin_; }

    /// Closes the listener and every connection, and waits for the running handlers; so does the destructor. Safe on
    /// any thread but a handler's, and more than once.
    void Close();

private:
    /// A connection's place within the bounds, given back when it is destroyed.
    class Slot {
    public:
        Slot(Server& server, std::string peer) : server_(&server), peer_(std::move(peer)) {}
        Slot(Slot&& other) noexcept : server_(std::exchange(other.server_, nullptr)), peer_(std::move(other.peer_)) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        Server* server_;
        std::string peer_;
    };

    void AcceptConnections(Listener& listener);
    /// None when the connection is one too many, or not of this user where only this user is served.
    std::optional<Slot> Admit(const Descriptor& socket);

    const std::string origin_;
    const Handler handler_;
    const ServerOptions options_;

    std::mutex mutex_;
    std::size_t connections_ = 0;
    std::map<std::string, std::size_t, std::less<>> connectionsByPeer_;

    TaskGroup tasks_;
};

}  // namespace tovrel::http
