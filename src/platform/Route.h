#pragma once

#include <string>

#include "base/Result.h"

namespace tovrel::platform {

/// The address of this machine from which the system would reach that literal IP address and port. Sends nothing.
Result<std::string> LocalAddressToward(const std::string& address, const std::string& port);

}  // namespace tovrel::platform
