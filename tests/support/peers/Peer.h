#pragma once

#include <string>

#include "base/Process.h"
#include "support/TempFolder.h"

namespace tovrel::inline support {

/// A TCP port on which nothing listens.
int FreePort();

/// A real server that runs beside a test. It is killed, with everything that it started, when destroyed.
class Peer {
public:
    explicit Peer(Command command);
    ~Peer();

    /// Waits until something listens on the TCP port, without connecting to it. Fails with the peer's log.
    void AwaitPort(int port) const;
    /// Signals the server and everything that it started, such as with SIGSTOP to stall it.
    void Signal(int signal) const;
    /// What the server has printed so far.
    std::string Log() const;

    Process& process() { return process_; }

private:
    TempFolder folder_;
    Process process_;
};

}  // namespace tovrel::inline support
