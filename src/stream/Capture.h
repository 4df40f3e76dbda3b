#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Result.h"
#include "stream/Hold.h"

namespace tovrel::stream {

class CaptureRecord;

/// A loopback URL through which one tool reads one file, and the record of how that went. Its reads end with the
/// context that it was made under; once it is destroyed the URL answers 404. Run FFmpeg on it with
/// `ffmpeg::RunOnCapture`. It must not outlive its store.
class Capture {
public:
    Capture(std::string url, std::shared_ptr<CaptureRecord> record, Hold registration);

    const std::string& url() const { return url_; }

    /// Fails once the tool has asked for more blocks than the budget allows.
    Result<void> Err() const;
    /// The blocks that were delivered, ascending. Only a capture with a budget records them.
    std::vector<std::int64_t> Blocks() const;

    /// Forgets the failed reads so far. From now on a read also fails when it has waited for `stallLimit`.
    void BeginRun(std::optional<Duration> stallLimit = {}) const;
    /// Fails when the tool may have seen its input cut short since `BeginRun`. A read that the tool abandoned by
    /// hanging up, as it does for every seek, does not count.
    Result<void> CheckReads() const;

private:
    std::string url_;
    std::shared_ptr<CaptureRecord> record_;
    Hold registration_;
};

}  // namespace tovrel::stream
