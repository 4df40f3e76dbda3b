/*
 * Fills block buffers from a file's source, keeping a stream open between calls so that
 * consecutive blocks need no new request. Read retries around Attempt, which goes on with the open
 * stream or has Open replace it. Sources without streams are read with one ReadAt per attempt.
 */
#include "stream/SourceCursor.h"

#include <algorithm>

#include "stream/BlockBuffer.h"

namespace tovrel::stream {

namespace {

constexpr int kAttempts = 3;
/// Multiplied by the number of failures so far.
constexpr auto kRetryDelay = 100ms;

}  // namespace

Result<Block> SourceCursor::Read(std::int64_t index, std::int64_t runEnd) {
    auto block = NewBlockBuffer(file_.BlockLength(index));
    for (int attempt = 1;; ++attempt) {
        TRY(context_.Check());
        const auto outcome = Attempt(index, runEnd, *block);
        if (outcome) {
            return Block(std::move(block));
        }
        // An attempt that failed midway may leave the stream inside the block; the next one opens
        // a new stream at the block's start.
        stream_.reset();
        // However the source words an interrupted read, other readers of the block must see a cancellation.
        TRY(context_.Check());
        if (attempt == kAttempts) {
            return Fail(outcome.error());
        }
        // 100 ms after the first failure and 200 ms after the second; the third ends the read.
        TRY(context_.Sleep(attempt * kRetryDelay));
    }
}

Result<void> SourceCursor::Attempt(std::int64_t index, std::int64_t runEnd, std::span<char> buffer) {
    auto* const source = dynamic_cast<remote::RangeFS*>(file_.fs.get());
    if (!source) {
        TRY_ASSIGN(const std::size_t count, file_.fs->ReadAt(context_, file_.entry.path, buffer, index * kBlockSize));
        fetched_ += static_cast<std::int64_t>(count);
        return count == buffer.size() ? Result<void>() : Fail(Error::UnexpectedEnd());
    }

    // A jump, as from block 7 to block 2, or the end of a bounded range needs a new stream.
    if (!stream_ || streamIndex_ != index || index >= streamEnd_) {
        TRY(Open(*source, index, runEnd));
    }
    while (!buffer.empty()) {
        TRY_ASSIGN(const std::size_t count, stream_->Read(buffer));
        if (count == 0) {
            return Fail(Error::UnexpectedEnd());
        }
        // Counts what arrived, even if the attempt then fails.
        fetched_ += static_cast<std::int64_t>(count);
        buffer = buffer.subspan(count);
    }
    streamIndex_ = index + 1;
    return {};
}

Result<void> SourceCursor::Open(remote::RangeFS& source, std::int64_t index, std::int64_t runEnd) {
    // Closed first, because a source may have only so many connections.
    stream_.reset();
    const std::int64_t from = index * kBlockSize;
    if (auto* const bounded = dynamic_cast<remote::BoundedRangeFS*>(file_.fs.get())) {
        // The offset just past the last block of the run, which may be shorter than the others.
        const std::int64_t to = (runEnd - 1) * kBlockSize + file_.BlockLength(runEnd - 1);
        TRY_ASSIGN(stream_, bounded->OpenRangeTo(context_, file_.entry.path, from, to));
        streamEnd_ = runEnd;
    } else if (auto* const yielding = dynamic_cast<remote::ReadAheadFS*>(file_.fs.get()); yielding && ahead_) {
        TRY_ASSIGN(stream_, yielding->OpenAhead(context_, file_.entry.path, from, reach_));
        streamEnd_ = file_.BlockCount();
    } else {
        TRY_ASSIGN(stream_, source.OpenRange(context_, file_.entry.path, from));
        streamEnd_ = file_.BlockCount();
    }
    return {};
}

}  // namespace tovrel::stream
