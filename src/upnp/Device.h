#pragma once

#include <string>
#include <string_view>

#include "base/Context.h"
#include "base/Json.h"

namespace tovrel::upnp {

class Client;

/// One service of a device. Its URLs are absolute and on the device's own host, or else empty.
struct Service {
    std::string type;
    std::string control;
    std::string description;
};

/// A media renderer as it describes itself. Every text is outside input.
struct Device {
    /// The unique device name.
    std::string id;
    std::string name;
    std::string model;
    /// The URL of the description.
    std::string location;
    Service transport;
    /// Volume and mute; a renderer may lack it.
    Service rendering;
    Service connection;
};

/// The id, the name and the model.
json::Value ToJson(const Device& device);

/// The first usable renderer, the root or an embedded one, of the description that was read from `location`.
Result<Device> ParseDescription(const std::string& location, std::string_view document);
Result<Device> Fetch(const Context& context, Client& client, const std::string& location);

}  // namespace tovrel::upnp
