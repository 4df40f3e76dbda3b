#pragma once

#include <compare>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/OpenFile.h"

namespace tovrel::swarm {

/// The pieces from `first` up to, not including, `end`.
struct PieceRange {
    auto operator<=>(const PieceRange&) const = default;

    bool Empty() const { return first == end; }
    bool Contains(int piece) const { return piece >= first && piece < end; }

    int first = 0;
    int end = 0;
};

struct PieceName {
    auto operator<=>(const PieceName&) const = default;

    /// The key of a torrent or, for a draft, of the attempt that is writing it. Hex digits.
    std::string owner;
    int index = 0;
};

/// The pieces of all torrents, one file each, in a folder of bounded size. A piece is written as a draft and gets its
/// name only when it has passed its hash. Room is made by evicting the pieces that were read longest ago, though never
/// a draft or a pinned piece. Room is also made so that the volume keeps the cache's reserve free once the drafts are
/// written, and a draft for which no room can be made is refused as if the disk were full. Thread-safe.
class PieceCache {
public:
    /// Takes over the pieces in an existing folder, removes everything else, and trims it to the capacity.
    static Result<std::shared_ptr<PieceCache>> Open(std::string folder, std::int64_t capacity);

    PieceCache(std::string folder, std::int64_t capacity) : folder_(std::move(folder)), capacity_(capacity) {}

    std::int64_t capacity() const { return capacity_; }

    bool Contains(const PieceName& piece) const;
    /// Fails with `ErrorKind::NotExist` when the piece is absent. One that is not `size` bytes long is dropped.
    Result<OpenFile> OpenPiece(const PieceName& piece, std::int64_t size);

    /// Pins count: each one is undone by one `Unpin` of the same range.
    void Pin(const std::string& torrent, PieceRange range);
    void Unpin(const std::string& torrent, PieceRange range);

    /// Opens a draft for reading and writing. A new one is `size` zeros.
    Result<OpenFile> StartDraft(const PieceName& draft, std::int64_t size);
    Result<OpenFile> OpenDraft(const PieceName& draft) const;
    bool ContainsDraft(const PieceName& draft) const;
    /// Makes a draft that torrent's piece. Does nothing when there is no such draft.
    Result<void> Commit(const PieceName& draft, const std::string& torrent);
    std::vector<int> Drafts(const std::string& attempt) const;
    void DiscardDrafts(const std::string& attempt);

private:
    struct Held {
        std::int64_t size;
        std::list<PieceName>::iterator use;
    };

    std::string PiecePath(const PieceName& piece) const;
    std::string DraftPath(const PieceName& draft) const;

    void EnterLocked(const PieceName& piece, std::int64_t size);
    void DropLocked(PieceName piece);
    bool PinnedLocked(const PieceName& piece) const;
    /// Whether the drafts now fit.
    bool TrimLocked();
    /// What the drafts may still take of the volume.
    std::int64_t UnwrittenLocked() const;

    const std::string folder_;
    const std::int64_t capacity_;

    mutable std::mutex mutex_;
    std::map<PieceName, Held> pieces_;
    /// The least recently used first.
    std::list<PieceName> uses_;
    std::map<PieceName, std::int64_t> draftSizes_;
    std::multiset<std::pair<std::string, PieceRange>> pins_;
    /// Of the pieces and the drafts.
    std::int64_t size_ = 0;
};

}  // namespace tovrel::swarm
