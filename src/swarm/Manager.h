#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Number.h"
#include "swarm/FS.h"
#include "swarm/Status.h"

namespace tovrel::swarm {

class Registry;

/// Opens torrents as sources. The BitTorrent client runs only while a torrent is open; pieces, metadata and peers stay
/// in the root folder for the next time. Thread-safe.
class Manager {
public:
    static constexpr std::int64_t kDefaultCapacity = 2 * kGiB;

    /// `capacity` bounds the piece cache, in bytes. Touches nothing before the first `Open`.
    explicit Manager(std::string root, std::int64_t capacity = kDefaultCapacity);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ~Manager();

    /// Told every second of a wait for metadata how it is going.
    using Waiting = std::function<void(const Status&)>;

    /// Opens a magnet link or the path of a .torrent file. For a link that was never opened before, waits until a peer
    /// has sent the metadata.
    Result<std::shared_ptr<FS>> Open(const Context& context, std::string_view target, const Waiting& waiting = {});

    /// Stops the client for good, and waits for it. Sources that are still open can no longer read.
    void Close();

private:
    const std::string metadataFolder_;
    const std::int64_t readAhead_;
    const std::shared_ptr<Registry> registry_;
};

}  // namespace tovrel::swarm
