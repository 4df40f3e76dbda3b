#pragma once

#include "http/Content.h"
#include "stream/CaptureRecord.h"
#include "stream/Reader.h"

namespace tovrel::stream {

/// A file of the store as the body of one HTTP answer. Whatever it had queued is cancelled with it.
class FileContent final : public http::Content {
public:
    FileContent(Scheduler& scheduler, const Context& request, const File& file, ReadPolicy policy);
    /// Reads the capture's file through the capture.
    FileContent(Scheduler& scheduler, const Context& request, CaptureRecord& capture);

    std::int64_t Size() const override { return size_; }
    Result<std::string_view> ReadAt(std::int64_t offset, std::int64_t limit) override;
    void StopAt(std::int64_t end) override { reader_.SetEnd(end); }

private:
    const Context request_;
    const std::int64_t size_;
    CaptureRecord* capture_ = nullptr;
    CancelScope scope_;
    Reader reader_;
};

}  // namespace tovrel::stream
