#pragma once

#include <atomic>
#include <mutex>

#include "base/Descriptor.h"
#include "base/TaskGroup.h"

namespace tovrel::inline support {

/// The network between a client and a loopback port: it passes TCP connections on, and can delay, silence or cut them.
class Relay {
public:
    explicit Relay(int target, Duration roundTrip = {});

    /// Where clients connect.
    int port() const { return port_; }

    /// While silent, connections stay open and everything sent over them is lost.
    void SetSilent(bool silent) { silent_ = silent; }
    /// Ends the present connections.
    void Cut();

private:
    void Accept();
    void Join(const Descriptor& client, const Context& connection);
    void Forward(int from, int to);

    const int target_;
    const Duration delay_;
    int port_ = 0;
    Descriptor listener_;
    std::atomic<bool> silent_ = false;
    std::mutex mutex_;
    CancelScope connections_;
    TaskGroup tasks_;
};

}  // namespace tovrel::inline support
