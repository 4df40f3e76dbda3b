#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Descriptor.h"

namespace tovrel::inline support {

/// A TCP connection to 127.0.0.1 from `source`, one of the loopback addresses, so that a server sees another peer.
Descriptor ConnectFrom(std::uint16_t port, const std::string& source = "127.0.0.1");
/// Sends a GET for `path` on a kept connection, and whether an answer with `body` came back.
bool AskOnConnection(const Descriptor& socket, const std::string& path, const std::string& body);
/// Whether the other end has closed the connection, without waiting.
bool ClosedByPeer(const Descriptor& socket);
/// The threads and the descriptors of this process.
std::ptrdiff_t CountThreads();
std::ptrdiff_t CountDescriptors();

}  // namespace tovrel::inline support
