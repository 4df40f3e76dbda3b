#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "base/OpenFile.h"
#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// A UPnP renderer for what a real one will not do on demand. It fetches nothing: every track lasts 96 s, and its
/// position follows the clock, in fractions of a second.
class ScriptedRenderer {
public:
    /// Listens on loopback alone.
    ScriptedRenderer();
    struct IPv6Loopback {};
    /// Listens on ::1 alone.
    explicit ScriptedRenderer(IPv6Loopback);
    /// Listens on every address, and answers each SSDP search once for each of `locations`, in which "{port}" stands
    /// for its port. For the sandbox only.
    explicit ScriptedRenderer(const std::vector<std::string>& locations);

    /// The URL of a description on loopback. Any path describes a device, named after the path's last element.
    std::string Location() const;

    /// Queues a departure from the ordinary answer, for one request: an action's name, a seek with its target
    /// ("Seek 00:00:24.500"), or the path of a GET.
    ///   "delay": seconds before it is acted on       "fault": the UPnP error code to refuse it with
    ///   "ignore": acknowledge it without effect      "values": an object that overrides those of the answer
    ///   "status", "body", "location": of the answer  "padding": a count of spaces after the body
    ///   "deferred": of a SetAVTransportURI, which then goes on naming and playing its previous track until a Play
    void Next(std::string_view request, const json::Object& quirk);

    /// Every request so far: its name under "request", and its arguments.
    std::vector<json::Value> Calls() const;
    /// The actions that change something, each with its argument of interest: "Play", "Seek 00:00:12.000", "SetMute 1".
    std::vector<std::string> Commands() const;

private:
    ScriptedRenderer(std::string address, const std::vector<std::string>& locations);

    /// As it stands in a URL.
    const std::string host_;
    TempFolder folder_;
    OpenFile quirks_;
    const int port_ = FreePort();
    Peer peer_;
};

}  // namespace tovrel::inline support
