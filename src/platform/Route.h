#pragma once

#include <string>

#include "base/Result.h"

namespace tovrel::platform {

/// The address of this machine from which the system would reach that literal IP address and port. Sends nothing.
Result<std::string> LocalAddressToward(const std::string& address, const std::string& port);

/// The index of the interface of the first IPv4 route that is up, has a gateway and leads to 0.0.0.0; 0 when there is
/// none or the routing table cannot be read.
unsigned DefaultRouteInterface();

}  // namespace tovrel::platform
