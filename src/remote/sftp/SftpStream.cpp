/*
 * Reads a file range by keeping a window of requests under way and handing out their replies in
 * file order. `Read` serves what is left of the current chunk; when that is used up,
 * `TakeNextChunk` refills the window and waits for its oldest request.
 */
#include "remote/sftp/SftpStream.h"

#include <algorithm>

#include "base/Number.h"

namespace tovrel::remote {

namespace {

constexpr std::size_t kRequestsInFlight = 32;
constexpr std::int64_t kChunkSize = 64 * kKiB;

}  // namespace

SftpStream::SftpStream(Context context, std::shared_ptr<SftpSession> session, std::string handle, std::int64_t from,
                       std::int64_t to)
    : context_(std::move(context)),
      session_(std::move(session)),
      handle_(std::move(handle)),
      nextOffset_(from),
      end_(to),
      chunkSize_(kChunkSize) {}

SftpStream::~SftpStream() {
    session_->Send(sftp::Type::Close, handle_);
}

Result<std::size_t> SftpStream::Read(std::span<char> buffer) {
    TRY(context_.Check());
    if (unread_.empty()) {
        TRY(TakeNextChunk());
    }
    const std::size_t count = unread_.copy(buffer.data(), buffer.size());
    unread_.remove_prefix(count);
    return count;
}

void SftpStream::AskAhead() {
    // At the full chunk size this is up to 32 * 64 KiB = 2 MiB ahead.
    while (inFlight_.size() < kRequestsInFlight && nextOffset_ < end_) {
        const std::int64_t size = std::min(chunkSize_, end_ - nextOffset_);
        const std::string fields = handle_ + sftp::Uint64(nextOffset_) + sftp::Uint32(size);
        inFlight_.push_back({session_->Send(sftp::Type::Read, fields), nextOffset_, size});
        nextOffset_ += size;
    }
}

Result<void> SftpStream::TakeNextChunk() {
    AskAhead();
    if (inFlight_.empty()) {
        return {};
    }
    const Chunk chunk = inFlight_.front();
    TRY_ASSIGN(current_, session_->Await(context_, chunk.ticket));
    if (current_.IsEnd()) {
        inFlight_.clear();
        // Later calls then ask for nothing more and read 0 bytes.
        end_ = chunk.offset;
        return {};
    }
    TRY(current_.Expect(sftp::Type::Data));
    ByteReader reader(current_.body);
    const std::string_view data = sftp::ReadText(reader);
    if (data.empty() || std::ssize(data) > chunk.size) {
        return Fail(sftp::Malformed());
    }
    // A view into `current_`, which may be replaced only once `unread_` is empty.
    unread_ = data;
    inFlight_.pop_front();
    if (std::ssize(data) < chunk.size) {
        // The file ends here, or the server sends no more at once. Either way the later requests leave a gap.
        inFlight_.clear();
        // Say 32 KiB come back for 64 KiB at offset 128 KiB: reading goes on at 160 KiB in chunks
        // of 32 KiB, and if the file ended there, the next reply says so.
        chunkSize_ = std::ssize(data);
        nextOffset_ = chunk.offset + chunkSize_;
    }
    return {};
}

}  // namespace tovrel::remote
