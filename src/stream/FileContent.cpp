#include "stream/FileContent.h"

#include <algorithm>

namespace tovrel::stream {

FileContent::FileContent(Scheduler& scheduler, const Context& request, const File& file, ReadPolicy policy)
    : request_(request),
      size_(std::max<std::int64_t>(file.entry.size, 0)),
      scope_(request),
      reader_(scheduler, scope_.context(), file, policy) {}

FileContent::FileContent(Scheduler& scheduler, const Context& request, CaptureRecord& capture)
    : FileContent(scheduler, request, capture.file(), capture.policy()) {
    capture_ = &capture;
    scope_.EndWith(capture.context());
}

Result<std::string_view> FileContent::ReadAt(std::int64_t offset, std::int64_t limit) {
    if (offset != reader_.position()) {
        TRY(reader_.Seek(offset));
    }
    return capture_ ? capture_->Read(request_, reader_, limit) : reader_.Next(limit);
}

}  // namespace tovrel::stream
