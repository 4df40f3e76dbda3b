#pragma once

#include <string>
#include <vector>

#include "base/Result.h"

namespace tovrel::platform {

struct NetworkInterface {
    std::string name;
    unsigned index = 0;
    bool up = false;
    bool loopback = false;
    bool pointToPoint = false;
    bool multicast = false;
    /// Its IPv4 addresses, such as "192.168.1.20".
    std::vector<std::string> addresses;
};

/// The interfaces that have an IPv4 address, in the system's order.
Result<std::vector<NetworkInterface>> ListInterfaces();

}  // namespace tovrel::platform
