#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tovrel::swarm {

/// Looks up the host names in a list of "host:port" nodes, as the engine would, but never keeps anyone waiting for the
/// answer: the engine cannot end while its own look-up hangs. Thread-safe.
class NodeLookup {
public:
    /// Starts looking up the comma-separated "host:port" nodes.
    static std::shared_ptr<NodeLookup> Start(const std::string& nodes);

    /// Once the look-up has ended, the nodes that it found as "address:port", comma-separated; empty when it found
    /// none. Nothing while it goes on.
    virtual std::optional<std::string> Nodes() const = 0;

    virtual ~NodeLookup() = default;
};

}  // namespace tovrel::swarm
