#pragma once

#include <string>
#include <string_view>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// gmediarender, a real UPnP renderer, playing in real time to no sound card. It announces itself on the sandbox's
/// LAN, so a test that starts it begins with `REQUIRE_LAN`.
class GMediaRender {
public:
    static constexpr char kId[] = "uuid:11111111-2222-3333-4444-555555555555";
    static constexpr char kName[] = "TestRenderer";

    GMediaRender();

    /// The URL of its description.
    std::string Location() const;
    /// One value of the answer to an action such as "GetPositionInfo" or "GetVolume", asked without any of our code.
    std::string Ask(std::string_view action, std::string_view value) const;

    Peer& peer() { return peer_; }

private:
    TempFolder home_;
    Peer peer_;
};

}  // namespace tovrel::inline support
