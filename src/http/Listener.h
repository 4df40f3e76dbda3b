#pragma once

#include <string>

#include "base/Descriptor.h"

namespace tovrel::http {

/// A listening TCP socket on one IPv4 or IPv6 address.
class Listener {
public:
    /// With port 0 the system picks a free one.
    static Result<Listener> Open(const std::string& address = "127.0.0.1", int port = 0);

    int port() const { return port_; }
    /// The address and the port as they stand in a URL: "127.0.0.1:4321", "[::1]:4321".
    std::string Authority() const;

    /// Waits for the next connection, whose socket is blocking.
    Result<Descriptor> Accept(const Context& context);

private:
    Listener(Descriptor socket, std::string address, int port);

    Descriptor socket_;
    std::string address_;
    int port_;
};

}  // namespace tovrel::http
