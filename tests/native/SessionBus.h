#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/TempFolder.h"
#include "support/peers/Peer.h"

namespace tovrel::native {

/// A private session bus, which this process uses from then on.
class SessionBus {
public:
    SessionBus();

    /// For other processes' DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    const TempFolder folder_;
    std::string address_;
    std::optional<Peer> daemon_;
};

/// Runs this process's event loop until the condition holds, for at most that long.
bool SpinFor(std::chrono::milliseconds limit, const std::function<bool()>& condition);
inline bool Spin(const std::function<bool()>& condition) {
    return SpinFor(std::chrono::seconds(10), condition);
}

}  // namespace tovrel::native
