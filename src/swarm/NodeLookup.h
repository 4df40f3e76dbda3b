#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/TaskGroup.h"

namespace tovrel::swarm {

/// Looks up the host names in a list of "host:port" nodes, as the engine would, but in a child process that ends when
/// this object does: the engine cannot end while a look-up of its own hangs. Thread-safe.
class NodeLookup {
public:
    /// Starts looking up the comma-separated "host:port" nodes.
    explicit NodeLookup(std::string nodes);

    /// Once the look-up has ended, the nodes that it found as "address:port", comma-separated; empty when it found
    /// none. Nothing while it goes on.
    std::optional<std::string> Nodes() const;

private:
    void LookUp(const std::string& nodes);

    mutable std::mutex mutex_;
    std::optional<std::string> found_;
    TaskGroup task_;
};

}  // namespace tovrel::swarm
