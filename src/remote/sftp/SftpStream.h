#pragma once

#include <deque>

#include "remote/FS.h"
#include "remote/sftp/SftpSession.h"

namespace tovrel::remote {

/// A range of an open remote file. It asks ahead of its reader, so that a round trip is paid once and not per chunk.
class SftpStream final : public Stream {
public:
    /// `handle` is as it came over the wire; the stream closes it.
    SftpStream(Context context, std::shared_ptr<SftpSession> session, std::string handle, std::int64_t from,
               std::int64_t to);
    ~SftpStream() override;

    Result<std::size_t> Read(std::span<char> buffer) override;

private:
    struct Chunk {
        SftpSession::Ticket ticket;
        std::int64_t offset;
        std::int64_t size;
    };

    void AskAhead();
    /// Leaves `unread_` empty at the end of the range or of the file.
    Result<void> TakeNextChunk();

    const Context context_;
    const std::shared_ptr<SftpSession> session_;
    const std::string handle_;
    std::int64_t nextOffset_;
    std::int64_t end_;
    std::int64_t chunkSize_;
    std::deque<Chunk> inFlight_;
    sftp::Reply current_{};
    std::string_view unread_;
};

}  // namespace tovrel::remote
