#include "stream/FileContent.h"

#include <algorithm>
#include <iterator>

namespace tovrel::stream {

FileContent::FileContent(Scheduler& scheduler, const BlockFolder& folder, const Context& request, const File& file,
                         ReadPolicy policy)
    : folder_(folder),
      request_(request),
      file_(file),
      size_(std::max<std::int64_t>(file.entry.size, 0)),
      scope_(request),
      reader_(scheduler, scope_.context(), file, policy) {}

FileContent::FileContent(Scheduler& scheduler, const BlockFolder& folder, const Context& request,
                         CaptureRecord& capture)
    : FileContent(scheduler, folder, request, capture.file(), capture.policy()) {
    capture_ = &capture;
    scope_.EndWith(capture.context());
}

Result<std::string_view> FileContent::ReadAt(std::int64_t offset, std::int64_t limit) {
    if (offset != reader_.position()) {
        TRY(reader_.Seek(offset));
    }
    return capture_ ? capture_->Read(request_, reader_, limit) : reader_.Next(limit);
}

// The block is read all the same, so that read-ahead, captures and the memory cache see every read; its file is the
// same bytes, as a block's name stands for one content.
Result<http::Piece> FileContent::PieceAt(std::int64_t offset, std::int64_t limit) {
    TRY_ASSIGN(const std::string_view bytes, ReadAt(offset, limit));
    if (bytes.empty()) {
        return bytes;
    }
    const std::int64_t index = offset / kBlockSize;
    if (index != openBlock_) {
        openBlock_ = index;
        blockFile_ = folder_.Open(file_.NameOf(index), file_.BlockLength(index));
    }
    if (!blockFile_) {
        return bytes;
    }
    return http::FileSpan{&*blockFile_, offset % kBlockSize, std::ssize(bytes)};
}

}  // namespace tovrel::stream
