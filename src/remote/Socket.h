#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Descriptor.h"

namespace tovrel::remote {

/// A TCP connection whose waits end with their context. Small writes go out at once.
class Socket {
public:
    /// Tries the host's addresses in turn.
    static Result<Socket> Dial(const Context& context, const std::string& host, std::int64_t port);

    int descriptor() const { return descriptor_.get(); }
    /// The numeric address that answered.
    const std::string& peer() const { return peer_; }

    /// Reads at least one byte; 0 once the peer has closed.
    Result<std::size_t> Read(const Context& context, std::span<char> buffer);
    Result<void> Write(const Context& context, std::string_view bytes);
    /// Whether the peer has sent something, or closed.
    bool Readable() const;
    /// Ends every wait on the connection, from any thread.
    void Shutdown() const;

private:
    Socket(Descriptor descriptor, std::string peer) : descriptor_(std::move(descriptor)), peer_(std::move(peer)) {}

    Descriptor descriptor_;
    std::string peer_;
};

}  // namespace tovrel::remote
