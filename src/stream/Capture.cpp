/*
 * Passes its calls to the record that the requests on the URL share, so the owner sees what those
 * requests left there; destroying the object also runs the registration's release.
 */
#include "stream/Capture.h"

#include "stream/CaptureRecord.h"

namespace tovrel::stream {

Capture::Capture(std::string url, std::shared_ptr<CaptureRecord> record, Hold registration)
    : url_(std::move(url)), record_(std::move(record)), registration_(std::move(registration)) {}

Result<void> Capture::Err() const {
    return record_->Err();
}

std::vector<std::int64_t> Capture::Blocks() const {
    return record_->Blocks();
}

void Capture::BeginRun(std::optional<Duration> stallLimit) const {
    record_->BeginRun(stallLimit);
}

Result<void> Capture::CheckReads() const {
    return record_->CheckReads();
}

}  // namespace tovrel::stream
