#include "http/Server.h"

#include "http/ServerConnection.h"

namespace tovrel::http {

namespace {

// Accepting fails when the process is out of descriptors, which passes as connections end.
constexpr auto kAcceptRetryDelay = 50ms;

}  // namespace

Server::Server(Listener listener, Handler handler, ServerOptions options)
    : origin_("http://" + listener.Authority()),
      handler_(std::move(handler)),
      options_(std::move(options)),
      tasks_(options_.context) {
    tasks_.Spawn([this, listener = std::move(listener)]() mutable { AcceptConnections(listener); });
}

void Server::Close() {
    tasks_.Cancel();
    tasks_.Wait();
}

void Server::AcceptConnections(Listener& listener) {
    const Context& context = tasks_.context();
    while (!context.Done()) {
        auto socket = listener.Accept(context);
        if (!socket) {
            std::ignore = context.Sleep(kAcceptRetryDelay);
            continue;
        }
        tasks_.Spawn([this, socket = std::move(*socket)]() mutable {
            ServerConnection(tasks_.context(), std::move(socket), options_).Serve(handler_);
        });
    }
}

}  // namespace tovrel::http
