/*
 * Turns sequential reads into reads within one piece at a time, and before each of them moves the
 * window of pieces that the torrent is to fetch; the destructor gives that window up.
 */
#include "swarm/Reader.h"

#include <algorithm>

namespace tovrel::swarm {

Reader::Reader(CancelScope scope, std::shared_ptr<Torrent> torrent, const Plan& plan, std::function<void()> onProgress)
    : scope_(std::move(scope)),
      torrent_(std::move(torrent)),
      onProgress_(std::move(onProgress)),
      pieceSize_(plan.pieceSize),
      readAhead_(plan.readAhead),
      end_(plan.extent.offset + plan.extent.size),
      ahead_(plan.ahead),
      position_(plan.extent.offset) {}

Reader::~Reader() {
    MoveWindow({});
}

Result<std::size_t> Reader::Read(std::span<char> buffer) {
    TRY(scope_.context().Check());
    if (position_ == end_) {
        return 0;
    }

    const int piece = static_cast<int>(position_ / pieceSize_);
    // The last byte wanted, not the one after it: with pieces of 100 bytes, position 200 and a
    // read-ahead of 100, byte 299 gives the window from 2 up to but excluding 3.
    const std::int64_t lastWantedByte = std::min(position_ + readAhead_, end_) - 1;
    MoveWindow({.first = piece, .end = static_cast<int>(lastWantedByte / pieceSize_) + 1});

    const std::int64_t offset = position_ % pieceSize_;
    // Stops at the piece's edge, so a short read does not mean the end.
    const auto count = std::min<std::int64_t>({std::ssize(buffer), pieceSize_ - offset, end_ - position_});
    TRY(torrent_->Read(scope_.context(), piece, offset, buffer.first(count)));
    position_ += count;
    onProgress_();
    return count;
}

void Reader::MoveWindow(PieceRange window) {
    if (window != window_) {
        torrent_->MoveWindow(window_, window, ahead_);
        window_ = window;
    }
}

}  // namespace tovrel::swarm
