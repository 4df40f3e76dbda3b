#pragma once

#include <optional>

#include "http/Content.h"
#include "stream/BlockFolder.h"
#include "stream/CaptureRecord.h"
#include "stream/Reader.h"

namespace tovrel::stream {

/// A file of the store as the body of one HTTP answer. Whatever it had queued is cancelled with it. The bytes of a
/// block that also lies in the block folder are sent from its file, which spares the copy into the socket.
class FileContent final : public http::Content {
public:
    FileContent(Scheduler& scheduler, const BlockFolder& folder, const Context& request, const File& file,
                ReadPolicy policy);
    /// Reads the capture's file through the capture.
    FileContent(Scheduler& scheduler, const BlockFolder& folder, const Context& request, CaptureRecord& capture);

    std::int64_t Size() const override { return size_; }
    Result<std::string_view> ReadAt(std::int64_t offset, std::int64_t limit) override;
    Result<http::Piece> PieceAt(std::int64_t offset, std::int64_t limit) override;
    void StopAt(std::int64_t end) override { reader_.SetEnd(end); }

private:
    const BlockFolder& folder_;
    const Context request_;
    const File file_;
    const std::int64_t size_;
    CaptureRecord* capture_ = nullptr;
    CancelScope scope_;
    Reader reader_;
    /// The file of the block last read from, if the folder had it.
    std::int64_t openBlock_ = -1;
    std::optional<OpenFile> blockFile_;
};

}  // namespace tovrel::stream
