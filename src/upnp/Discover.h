#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "upnp/Device.h"

namespace tovrel::upnp {

/// Searches the local IPv4 networks with SSDP, and returns the media renderers sorted by name. Devices whose
/// description cannot be read are left out.
Result<std::vector<Device>> Discover(const Context& context, Client& client);

/// The description URL in a search reply. Empty unless it is plain HTTP on the sender's own address, so that nobody
/// on the network can have us fetch from a third party.
std::string LocationOfReply(std::string_view reply, std::string_view senderAddress);

}  // namespace tovrel::upnp
