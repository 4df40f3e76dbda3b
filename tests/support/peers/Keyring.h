#pragma once

#include <optional>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// An unlocked Secret Service on a private session bus, which becomes this process's. GLib connects once per process,
/// so a test that uses it needs a process of its own, as CTest gives it.
class Keyring {
public:
    Keyring();

private:
    TempFolder folder_;
    std::optional<Peer> bus_;
    std::optional<Peer> daemon_;
};

}  // namespace tovrel::inline support
