#pragma once

#include <optional>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// An unlocked Secret Service on a private session bus, which becomes this process's. GLib connects once per process,
/// so a test that uses it needs a process of its own, as CTest gives it.
class Keyring {
public:
    enum class Service { Running, Absent };

    /// With `Absent`, only the bus, which starts no services: a desktop that has no Secret Service.
    explicit Keyring(Service service = Service::Running);

private:
    TempFolder folder_;
    std::optional<Peer> bus_;
    std::optional<Peer> daemon_;
};

}  // namespace tovrel::inline support
