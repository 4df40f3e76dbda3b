#pragma once

#include <memory>
#include <string>

#include "remote/Config.h"
#include "remote/FS.h"
#include "remote/TrustError.h"

namespace tovrel::remote {

/// Opens the server that a profile names and proves the log-in. An SSH host whose key is neither in the known-hosts
/// file nor the profile's `trust` fails with a `TrustError`.
Result<std::shared_ptr<FS>> Connect(const Context& context, const std::string& knownHostsPath, Config config);

}  // namespace tovrel::remote
