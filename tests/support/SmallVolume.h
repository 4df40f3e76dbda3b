#pragma once

#include <string>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// A small volume of its own, as a full disk would be: a child mounts a tmpfs in a user and mount namespace of its own
/// and holds it for as long as this lives. This process reaches it through the child's root.
class SmallVolume {
public:
    explicit SmallVolume(std::size_t bytes);

    /// The mounted folder, as this process reaches it.
    const std::string& path() const { return path_; }
    /// Takes up every byte that is left, in a file of its own.
    void Fill() const;
    void Free() const;

private:
    TempFolder mountPoint_;
    Peer holder_;
    const std::string path_;
};

}  // namespace tovrel::inline support
