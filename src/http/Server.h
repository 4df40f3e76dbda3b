#pragma once

#include <cstdint>
#include <functional>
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
};

/// An HTTP/1.1 server with a task per connection. Any number of answers run at once, and writing one has no time-out,
/// because a player may pause for an hour. A malformed request gets a 4xx and loses its connection.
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
    void AcceptConnections(Listener& listener);

    const std::string origin_;
    const Handler handler_;
    const ServerOptions options_;
    TaskGroup tasks_;
};

}  // namespace tovrel::http
