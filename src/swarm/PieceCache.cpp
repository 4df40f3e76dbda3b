/*
 * Keeps pieces as files named "owner-index" in one folder, with an index of them in memory.
 * StartDraft reserves a draft's full size and creates its ".part" file; Commit renames that file
 * and moves its entry from `draftSizes_` to `pieces_`. `uses_` orders the pieces for eviction by
 * TrimLocked, and `size_` is the sum of pieces and drafts. Methods whose names end in Locked need
 * the caller to hold `mutex_`.
 */
#include "swarm/PieceCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "base/Volume.h"

namespace tovrel::swarm {
namespace {

// "ab-7" gives owner "ab" and index 7.
std::optional<PieceName> ParsePieceName(const FileInfo& file) {
    const auto parts = Cut(file.name, "-");
    const auto index = parts ? ParseNumber<int>(parts->second) : std::nullopt;
    if (!file.IsRegular() || !index) {
        return std::nullopt;
    }
    return PieceName{.owner = std::string(parts->first), .index = *index};
}

}  // namespace

Result<std::shared_ptr<PieceCache>> PieceCache::Open(std::string folder, std::int64_t capacity) {
    TRY_ASSIGN(auto files, ReadFolder(folder));
    // The order of reading is not stored on disk, so modification times stand in for it: the
    // oldest file is entered first and evicted first.
    std::ranges::sort(files, {}, &FileInfo::modified);

    auto cache = std::make_shared<PieceCache>(folder, capacity);
    const std::lock_guard lock(cache->mutex_);
    for (const FileInfo& file : files) {
        if (const auto piece = ParsePieceName(file)) {
            cache->EnterLocked(*piece, file.size);
        } else {
            // Deletes whatever does not parse as a piece, so the folder must belong to the cache
            // alone.
            std::ignore = Remove(path::Join(folder, file.name));
        }
    }
    cache->TrimLocked();
    return cache;
}

bool PieceCache::Contains(const PieceName& piece) const {
    const std::lock_guard lock(mutex_);
    return pieces_.contains(piece);
}

Result<OpenFile> PieceCache::OpenPiece(const PieceName& piece, std::int64_t size) {
    const std::lock_guard lock(mutex_);
    const auto held = pieces_.find(piece);
    if (held == pieces_.end()) {
        return Fail(Error::NotExist());
    }
    // Opened under the lock, so no eviction can come between look-up and opening. A later eviction
    // only unlinks the file; the open descriptor stays readable.
    auto file = OpenFile::Open(PiecePath(piece));
    // Only a wrong size or a vanished file drops the entry. Other failures to open are returned as
    // they are, and the piece stays.
    if (held->second.size != size || (!file && file.error().Is(ErrorKind::NotExist))) {
        DropLocked(piece);
        return Fail(Error::NotExist());
    }
    // Moves the node to the recent end without invalidating the iterator kept in `Held`.
    uses_.splice(uses_.end(), uses_, held->second.use);
    return file;
}

void PieceCache::Pin(const std::string& torrent, PieceRange range) {
    const std::lock_guard lock(mutex_);
    pins_.emplace(torrent, range);
}

void PieceCache::Unpin(const std::string& torrent, PieceRange range) {
    const std::lock_guard lock(mutex_);
    // Takes out a single pin; erasing by key would remove all equal ones. Pieces that the pin kept
    // above the capacity can go now.
    pins_.extract({torrent, range});
    TrimLocked();
}

Result<OpenFile> PieceCache::StartDraft(const PieceName& draft, std::int64_t size) {
    const std::lock_guard lock(mutex_);
    const std::string path = DraftPath(draft);
    // A draft that is known already is opened as it is, and `size` is ignored.
    if (!draftSizes_.emplace(draft, size).second) {
        return OpenFile::Open(path, O_RDWR);
    }
    // Counted before trimming, so that room is made for the whole draft. A refusal takes the count
    // back, but pieces evicted on the way stay gone.
    size_ += size;
    if (!TrimLocked()) {
        size_ -= size;
        draftSizes_.erase(draft);
        return Fail(Error::System(ENOSPC, "write", path));
    }
    TRY_ASSIGN(auto file, OpenFile::CreateExclusive(path));
    if (ftruncate(file.descriptor(), size) != 0) {
        return Fail(Error::System(errno, "truncate", path));
    }
    return file;
}

Result<OpenFile> PieceCache::OpenDraft(const PieceName& draft) const {
    return OpenFile::Open(DraftPath(draft));
}

bool PieceCache::ContainsDraft(const PieceName& draft) const {
    const std::lock_guard lock(mutex_);
    return draftSizes_.contains(draft);
}

Result<void> PieceCache::Commit(const PieceName& draft, const std::string& torrent) {
    const std::lock_guard lock(mutex_);
    const auto found = draftSizes_.find(draft);
    if (found == draftSizes_.end()) {
        return {};
    }
    const PieceName piece{.owner = torrent, .index = draft.index};
    // EnterLocked ignores a piece that is present, so the old one has to leave first to keep
    // `size_` right.
    if (pieces_.contains(piece)) {
        DropLocked(piece);
    }
    TRY(Rename(DraftPath(draft), PiecePath(piece)));
    size_ -= found->second;
    EnterLocked(piece, found->second);
    draftSizes_.erase(found);
    TrimLocked();
    return {};
}

std::vector<int> PieceCache::Drafts(const std::string& attempt) const {
    const std::lock_guard lock(mutex_);
    std::vector<int> indexes;
    for (const auto& [draft, size] : draftSizes_) {
        if (draft.owner == attempt) {
            indexes.push_back(draft.index);
        }
    }
    return indexes;
}

void PieceCache::DiscardDrafts(const std::string& attempt) {
    const std::lock_guard lock(mutex_);
    // Drafts are sorted by owner, then index, so those of one attempt are adjacent; the default
    // index 0 finds the first.
    auto draft = draftSizes_.lower_bound({.owner = attempt});
    while (draft != draftSizes_.end() && draft->first.owner == attempt) {
        std::ignore = Remove(DraftPath(draft->first));
        size_ -= draft->second;
        draft = draftSizes_.erase(draft);
    }
}

std::string PieceCache::PiecePath(const PieceName& piece) const {
    return fmt::format("{}/{}-{}", folder_, piece.owner, piece.index);
}

std::string PieceCache::DraftPath(const PieceName& draft) const {
    return PiecePath(draft) + ".part";
}

void PieceCache::EnterLocked(const PieceName& piece, std::int64_t size) {
    if (!pieces_.contains(piece)) {
        pieces_.emplace(piece, Held{.size = size, .use = uses_.insert(uses_.end(), piece)});
        size_ += size;
    }
}

// The piece must be in `pieces_`, because an empty node has no mapped value. The name is taken by
// value, so it stays valid while its entries are erased.
void PieceCache::DropLocked(PieceName piece) {
    std::ignore = Remove(PiecePath(piece));
    const Held held = pieces_.extract(piece).mapped();
    uses_.erase(held.use);
    size_ -= held.size;
}

bool PieceCache::PinnedLocked(const PieceName& piece) const {
    return std::ranges::any_of(
        pins_, [&](const auto& pin) { return pin.first == piece.owner && pin.second.Contains(piece.index); });
}

bool PieceCache::TrimLocked() {
    const auto space = SpaceOf(folder_);
    // With a reserve of 10 GB, 4 GB of drafts unwritten and 11 GB available, 3 GB must go. The
    // result is negative when there is room enough. If the volume cannot be queried, only the
    // capacity counts.
    const std::int64_t needed = space ? CacheReserve(*space) + UnwrittenLocked() - space->available : 0;
    std::int64_t freed = 0;
    for (auto next = uses_.begin(); (size_ > capacity_ || freed < needed) && next != uses_.end();) {
        // The iterator moves on before the drop, which erases the node it stood on.
        if (const PieceName piece = *next++; !PinnedLocked(piece)) {
            freed += pieces_.at(piece).size;
            DropLocked(piece);
        }
    }
    // Only the volume decides: pins and drafts may leave `size_` above the capacity, and this
    // still returns true.
    return freed >= needed;
}

// Drafts are made sparse, and take room as they are written.
std::int64_t PieceCache::UnwrittenLocked() const {
    std::int64_t unwritten = 0;
    for (const auto& [draft, size] : draftSizes_) {
        struct stat facts;
        // `st_blocks` counts units of 512 bytes: a 4 MiB draft with 2048 blocks has 1 MiB written
        // and 3 MiB to come. A draft without a file yet, as in StartDraft, counts in full.
        const std::int64_t written = ::stat(DraftPath(draft).c_str(), &facts) == 0 ? facts.st_blocks * 512 : 0;
        unwritten += std::max<std::int64_t>(0, size - written);
    }
    return unwritten;
}

}  // namespace tovrel::swarm
