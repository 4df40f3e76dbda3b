#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/Condition.h"
#include "swarm/Metainfo.h"
#include "swarm/PieceCache.h"
#include "swarm/Status.h"

namespace tovrel::swarm {

/// Pieces that readers want and the cache lacks, each with how many pieces it lies ahead of the nearest reader.
using Demand = std::map<int, int>;

/// The least distance of a piece that only read-ahead wants, so that it comes after all that readers are about to
/// read.
inline constexpr int kReadAheadDistance = 1'000'000;

/// Where a torrent's readers and its `Download` meet: readers say what they want and wait for it here, and the download
/// says what has arrived. Shared by all sources of one torrent. Thread-safe.
class Torrent {
public:
    /// `onDemand` tells the download that `CurrentDemand` has changed. It must not wait.
    Torrent(InfoHash hash, std::shared_ptr<PieceCache> cache, std::function<void()> onDemand);

    bool Is(const InfoHash& hash) const;

    // For readers. All but the first call need the metainfo to be there.

    Result<Metainfo::Pointer> AwaitMetainfo(const Context& context);
    /// Replaces the run of pieces that one reader is about to read. Either may be empty. The pieces of a reader that
    /// reads `ahead` come after those of every other.
    void MoveWindow(PieceRange from, PieceRange to, bool ahead = false);
    /// Fills the buffer from one piece in the reader's window, waiting for it if need be.
    Result<void> Read(const Context& context, int piece, std::int64_t offset, std::span<char> buffer);
    Status status() const;
    /// The addresses of the peers that last delivered data, fastest first.
    std::vector<std::string> DeliveringPeers() const;

    // For the download.

    Demand CurrentDemand() const;
    /// `key` names the torrent in the piece cache. Only the first call counts.
    void SetMetainfo(Metainfo::Pointer metainfo, std::string key);
    /// Moves a draft that has passed its hash into the cache, and wakes its readers.
    Result<void> Deliver(const PieceName& draft);
    void Report(Status status, std::vector<std::string> deliveringPeers);
    /// Fails the reads that are waiting now. Later ones try again.
    void Interrupt(Error error);
    /// Fails every wait from now on.
    void Close(Error error);

private:
    Result<OpenFile> AwaitPiece(const Context& context, int index);

    const std::shared_ptr<PieceCache> cache_;
    const std::function<void()> onDemand_;

    mutable std::mutex mutex_;
    Condition changed_;
    InfoHash hash_;
    Metainfo::Pointer metainfo_;
    std::string key_;
    std::multiset<PieceRange> windows_;
    std::multiset<PieceRange> aheadWindows_;
    Status status_;
    std::vector<std::string> deliveringPeers_;
    /// A reader tells a new interruption from an old one by the pointer.
    std::shared_ptr<const Error> interruption_;
    std::optional<Error> closed_;
};

}  // namespace tovrel::swarm
