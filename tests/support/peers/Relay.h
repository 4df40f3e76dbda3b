#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/Condition.h"
#include "base/Descriptor.h"
#include "base/TaskGroup.h"

namespace tovrel::inline support {

/// The network between a client and a loopback port: it passes TCP connections on, and can delay, silence or cut them.
class Relay {
public:
    /// With `Ftp`, the data connections that EPSV announces are delayed too.
    enum class Protocol { Any, Ftp };

    /// It takes connections on `address`, and passes them on to the target on loopback.
    explicit Relay(int target, Duration roundTrip = {}, Protocol protocol = Protocol::Any,
                   const std::string& address = "127.0.0.1");

    /// Where clients connect.
    int port() const { return port_; }
    /// How many connections clients have made so far.
    int accepted() const { return accepted_; }

    /// While silent, connections stay open and everything sent over them is lost.
    void SetSilent(bool silent) { silent_ = silent; }
    /// While held, connections stay open and nothing more is read from either end, so that what is sent waits in the
    /// senders' buffers, as on a link that has stopped carrying anything. Released, they carry on where they stopped.
    void SetHeld(bool held);
    /// Ends the present connections.
    void Cut();

private:
    void Accept();
    void Join(const Descriptor& client, const Context& connection);
    void Forward(int from, int to, const Context& connection);
    /// The bytes, with the port of a new relay in place of that of an EPSV reply.
    std::string Divert(std::string bytes, std::unique_ptr<Relay>& dataRelay) const;

    const int target_;
    const Duration delay_;
    const Protocol protocol_;
    int port_ = 0;
    Descriptor listener_;
    std::atomic<bool> silent_ = false;
    std::mutex heldMutex_;
    Condition released_;
    bool held_ = false;
    std::atomic<int> accepted_ = 0;
    std::mutex mutex_;
    CancelScope connections_;
    TaskGroup tasks_;
};

}  // namespace tovrel::inline support
