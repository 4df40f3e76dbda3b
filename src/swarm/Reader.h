#pragma once

#include <functional>
#include <memory>

#include "remote/FS.h"
#include "swarm/Torrent.h"

namespace tovrel::swarm {

/// Reads a run of a torrent's bytes in order. From its first read on, it has the torrent fetch the pieces just ahead.
class Reader final : public remote::Stream {
public:
    struct Plan {
        Extent extent;
        std::int64_t pieceSize;
        std::int64_t readAhead;
        /// Whether nobody waits for these bytes yet, so that other readers come first.
        bool ahead = false;
    };

    /// `onProgress` runs after every read that gave bytes.
    Reader(CancelScope scope, std::shared_ptr<Torrent> torrent, const Plan& plan, std::function<void()> onProgress);
    ~Reader() override;

    Result<std::size_t> Read(std::span<char> buffer) override;

private:
    void MoveWindow(PieceRange window);

    const CancelScope scope_;
    const std::shared_ptr<Torrent> torrent_;
    const std::function<void()> onProgress_;
    const std::int64_t pieceSize_;
    const std::int64_t readAhead_;
    const std::int64_t end_;
    const bool ahead_;
    std::int64_t position_;
    PieceRange window_;
};

}  // namespace tovrel::swarm
