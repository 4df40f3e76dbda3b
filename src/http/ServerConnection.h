#pragma once

#include <string>

#include "http/RequestParser.h"
#include "http/Server.h"

namespace tovrel::http {

/// One accepted connection of a `Server`: reads its requests and has them answered, one after the other.
class ServerConnection {
public:
    ServerConnection(const Context& serverContext, Descriptor socket, const ServerOptions& options);

    /// Returns when the connection has ended, or when no thread could be made to watch it answer.
    void Serve(const Handler& handler);

private:
    Result<RequestParser::State> ReceiveRequest(RequestParser& parser);
    /// Adds at least one byte to `input_`.
    Result<void> Receive(const Context& context);
    /// Whether the connection can carry another request.
    bool Answer(RequestParser& parser, const Handler& handler);
    void Refuse(RequestParser::State state);

    const Context serverContext_;
    const ServerOptions& options_;
    const Descriptor socket_;
    /// Interrupts a blocked write.
    const Subscription shutDownWithServer_;
    std::string input_;
};

}  // namespace tovrel::http
