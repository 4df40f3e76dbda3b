#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/Context.h"
#include "stream/Reader.h"

namespace tovrel::stream {

/// What the requests on a capture's URL share with the capture's owner. Thread-safe.
class CaptureRecord {
public:
    enum class Budget { None, Limited };

    CaptureRecord(CancelScope scope, File file, ReadPolicy policy, Budget budget)
        : scope_(std::move(scope)), file_(std::move(file)), policy_(policy), budget_(budget) {}

    const Context& context() const { return scope_.context(); }
    const File& file() const { return file_; }
    ReadPolicy policy() const { return policy_; }

    /// Reads on for one request, whose own context tells a failed read from an abandoned one.
    Result<std::string_view> Read(const Context& request, Reader& reader, std::int64_t limit);

    // See `Capture`.
    Result<void> Err() const;
    std::vector<std::int64_t> Blocks() const;
    void BeginRun(std::optional<Duration> stallLimit);
    Result<void> CheckReads() const;

private:
    Result<std::string_view> ReadRecorded(const Context& request, Reader& reader, std::int64_t limit);
    Result<void> Record(std::int64_t index);
    void Complete(std::int64_t index);
    CancelScope NewWait(const Context& request) const;

    const CancelScope scope_;
    const File file_;
    const ReadPolicy policy_;
    const Budget budget_;

    mutable std::mutex mutex_;
    /// For each block asked for, whether it was delivered.
    std::map<std::int64_t, bool> blocks_;
    Result<void> withinBudget_;
    std::optional<Duration> stallLimit_;
    /// The first failure of the run.
    Result<void> reads_;
};

}  // namespace tovrel::stream
