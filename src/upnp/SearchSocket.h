#pragma once

#include <string>

#include "base/Descriptor.h"

namespace tovrel::upnp {

/// A UDP socket on one IPv4 address of this machine, which asks that network for media renderers.
class SearchSocket {
public:
    struct Reply {
        std::string text;
        /// The IP address that it came from.
        std::string sender;
    };

    static Result<SearchSocket> Open(const std::string& localAddress);

    /// Whether a request went out.
    bool SendSearch() const;
    Result<Reply> Receive(const Context& context) const;

private:
    explicit SearchSocket(Descriptor socket) : socket_(std::move(socket)) {}

    Descriptor socket_;
};

}  // namespace tovrel::upnp
