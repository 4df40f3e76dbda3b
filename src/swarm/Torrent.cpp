/*
 * Holds the state that a torrent's readers and its download share, all of it guarded by one mutex.
 * Readers register windows of pieces, which become the demand, then block on a condition until a
 * piece, an interruption or the close arrives. The metainfo and the cache key are set together,
 * once, and the piece functions rely on both being there.
 */
#include "swarm/Torrent.h"

namespace tovrel::swarm {

Torrent::Torrent(InfoHash hash, std::shared_ptr<PieceCache> cache, std::function<void()> onDemand)
    : cache_(std::move(cache)), onDemand_(std::move(onDemand)), hash_(std::move(hash)) {}

bool Torrent::Is(const InfoHash& hash) const {
    const std::lock_guard lock(mutex_);
    return hash_.NamesSameTorrent(hash);
}

Result<Metainfo::Pointer> Torrent::AwaitMetainfo(const Context& context) {
    std::unique_lock lock(mutex_);
    TRY(changed_.Wait(context, lock, [this] { return metainfo_ || closed_; }));
    // Closing wins even when the metainfo is there.
    if (closed_) {
        return Fail(*closed_);
    }
    return metainfo_;
}

void Torrent::MoveWindow(PieceRange from, PieceRange to, bool ahead) {
    const std::lock_guard lock(mutex_);
    std::multiset<PieceRange>& windows = ahead ? aheadWindows_ : windows_;
    if (!to.Empty()) {
        windows.insert(to);
        // Pinning the new range before the old one is released leaves no moment when a piece in
        // both has lost its old pin and not yet got the new one.
        cache_->Pin(key_, to);
    }
    if (!from.Empty()) {
        // Takes out a single copy, as two readers may have registered equal ranges; erasing by
        // value would drop both.
        windows.extract(from);
        cache_->Unpin(key_, from);
    }
    // The callback runs with the mutex held, so it must not call back into this object on the same
    // thread.
    onDemand_();
}

Result<void> Torrent::Read(const Context& context, int piece, std::int64_t offset, std::span<char> buffer) {
    TRY_ASSIGN(const OpenFile file, AwaitPiece(context, piece));
    TRY_ASSIGN(const std::size_t count, file.ReadAt(buffer, offset));
    if (count < buffer.size()) {
        return Fail(Error::UnexpectedEnd());
    }
    return {};
}

Result<OpenFile> Torrent::AwaitPiece(const Context& context, int index) {
    std::unique_lock lock(mutex_);
    const PieceName piece{.owner = key_, .index = index};
    // An interruption from before this read counts as old; only a different pointer fails it.
    const auto earlier = interruption_;
    while (!closed_) {
        auto file = cache_->OpenPiece(piece, metainfo_->SizeOfPiece(index));
        if (file || !file.error().Is(ErrorKind::NotExist)) {
            return file;
        }
        if (interruption_ != earlier) {
            return Fail(*interruption_);
        }
        // The cache may only now have found out that the piece is gone.
        onDemand_();
        TRY(changed_.Wait(context, lock,
                          [&] { return closed_ || interruption_ != earlier || cache_->Contains(piece); }));
    }
    return Fail(*closed_);
}

Status Torrent::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

std::vector<std::string> Torrent::DeliveringPeers() const {
    const std::lock_guard lock(mutex_);
    return deliveringPeers_;
}

Demand Torrent::CurrentDemand() const {
    const std::lock_guard lock(mutex_);
    Demand demand;
    PieceName piece{.owner = key_};
    for (const PieceRange& window : aheadWindows_) {
        for (piece.index = window.first; piece.index < window.end; ++piece.index) {
            if (!cache_->Contains(piece)) {
                // For a read-ahead window that starts at 10, piece 12 gets 1,000,002. If a
                // reader's window starts at 11 and holds it too, the next loop overwrites that
                // with 1.
                demand[piece.index] = kReadAheadDistance + piece.index - window.first;
            }
        }
    }
    // In this order, the last window that holds a piece is that of the nearest reader.
    for (const PieceRange& window : windows_) {
        for (piece.index = window.first; piece.index < window.end; ++piece.index) {
            if (!cache_->Contains(piece)) {
                demand[piece.index] = piece.index - window.first;
            }
        }
    }
    return demand;
}

void Torrent::SetMetainfo(Metainfo::Pointer metainfo, std::string key) {
    const std::lock_guard lock(mutex_);
    if (!metainfo_) {
        hash_ = metainfo->hash();
        metainfo_ = std::move(metainfo);
        key_ = std::move(key);
        changed_.NotifyAll();
    }
}

Result<void> Torrent::Deliver(const PieceName& draft) {
    const std::lock_guard lock(mutex_);
    TRY(cache_->Commit(draft, key_));
    changed_.NotifyAll();
    return {};
}

void Torrent::Report(Status status, std::vector<std::string> deliveringPeers) {
    const std::lock_guard lock(mutex_);
    status_ = status;
    // An empty list leaves the peers of the last delivery in place.
    if (!deliveringPeers.empty()) {
        deliveringPeers_ = std::move(deliveringPeers);
    }
}

void Torrent::Interrupt(Error error) {
    const std::lock_guard lock(mutex_);
    interruption_ = std::make_shared<const Error>(std::move(error));
    changed_.NotifyAll();
}

void Torrent::Close(Error error) {
    const std::lock_guard lock(mutex_);
    // The first reason stays; later calls only wake the waiters again.
    closed_ = closed_.value_or(std::move(error));
    changed_.NotifyAll();
}

}  // namespace tovrel::swarm
