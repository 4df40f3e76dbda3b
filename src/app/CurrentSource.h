#pragma once

#include <cstdint>

#include "app/Services.h"
#include "app/SourceOwner.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// The source that is open, and the race to replace it: every open supersedes those before it, and only the newest may
/// install its source. Guarded by the main lock.
class CurrentSource {
public:
    /// One attempt to open a source. Its context ends when a newer one begins.
    struct Open {
        std::uint64_t connection;
        Context context;
    };

    /// Takes the next place in the order in which opens were sent, and disturbs nothing yet.
    std::uint64_t ReserveOpenLocked(const MainLock&) { return ++sent_; }
    /// Supersedes the open in progress, unless one sent later has already begun: then the open returned is stale, and
    /// its context has ended.
    Open BeginOpenLocked(const MainLock& lock, std::uint64_t place);
    Open BeginOpenLocked(const MainLock& lock) { return BeginOpenLocked(lock, ReserveOpenLocked(lock)); }
    bool IsNewestLocked(const MainLock&, const Open& open) const { return open.connection == connection_; }

    const SourceOwner& sourceLocked(const MainLock&) const { return source_; }
    /// The previous source is let go on a task, since closing it may wait for the network.
    void replaceSourceOwnerLocked(const MainLock& lock, SourceOwner source);

private:
    SourceOwner source_;
    std::uint64_t connection_ = 0;
    std::uint64_t sent_ = 0;
    CancelScope openCancel_;
    TaskGroup releases_;
};

}  // namespace tovrel::app
