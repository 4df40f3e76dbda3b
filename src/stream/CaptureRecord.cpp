/*
 * Reads a capture's file for the requests on its URL and keeps the outcome for the owner: blocks
 * delivered, budget, first failed read. A read enters its block, waits on the reader until data,
 * the capture's end, the request's end or the stall limit, then marks the block delivered. The
 * mutex is not held during that wait, so requests can read side by side.
 */
#include "stream/CaptureRecord.h"

namespace tovrel::stream {

namespace {

constexpr std::size_t kBudgetBlocks = 256;

}  // namespace

Result<std::string_view> CaptureRecord::Read(const Context& request, Reader& reader, std::int64_t limit) {
    auto bytes = ReadRecorded(request, reader, limit);
    if (!bytes && !request.Done()) {
        std::lock_guard lock(mutex_);
        // A later failure leaves the first one in place until BeginRun clears it.
        if (reads_) {
            reads_ = Fail(bytes.error());
        }
    }
    return bytes;
}

Result<std::string_view> CaptureRecord::ReadRecorded(const Context& request, Reader& reader, std::int64_t limit) {
    const std::int64_t index = reader.position() / kBlockSize;
    // Entered before the read, so a block over budget is never fetched.
    TRY(Record(index));
    const CancelScope wait = NewWait(request);
    const auto bytes = reader.Next(wait.context(), limit);
    // A request that hangs up also ends the wait and gets the stall error below, which Read then
    // leaves unrecorded.
    if (bytes) {
        Complete(index);
    } else if (wait.context().Done() && !context().Done()) {
        // Owners keep quiet about their own contexts ending, so a stall must not look like that.
        return Fail("The source stopped sending data");
    }
    return bytes;
}

CancelScope CaptureRecord::NewWait(const Context& request) const {
    std::lock_guard lock(mutex_);
    CancelScope wait = stallLimit_ ? CancelScope(context(), *stallLimit_) : CancelScope(context());
    wait.EndWith(request);
    return wait;
}

Result<void> CaptureRecord::Record(std::int64_t index) {
    TRY(context().Check());
    std::lock_guard lock(mutex_);
    // A block asked for again costs nothing; only the 257th different one is refused.
    if (budget_ == Budget::None || blocks_.contains(index)) {
        return {};
    }
    if (blocks_.size() >= kBudgetBlocks) {
        return withinBudget_ = Fail("seek preparation exceeded its 64 MiB budget");
    }
    blocks_[index] = false;
    return {};
}

void CaptureRecord::Complete(std::int64_t index) {
    if (budget_ == Budget::Limited) {
        std::lock_guard lock(mutex_);
        blocks_[index] = true;
    }
}

Result<void> CaptureRecord::Err() const {
    std::lock_guard lock(mutex_);
    return withinBudget_;
}

std::vector<std::int64_t> CaptureRecord::Blocks() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> delivered;
    for (const auto& [index, isDelivered] : blocks_) {
        if (isDelivered) {
            delivered.push_back(index);
        }
    }
    return delivered;
}

void CaptureRecord::BeginRun(std::optional<Duration> stallLimit) {
    std::lock_guard lock(mutex_);
    stallLimit_ = stallLimit;
    // The blocks and the budget's state stay, so one budget spans all runs.
    reads_ = {};
}

Result<void> CaptureRecord::CheckReads() const {
    // A closing store cuts connections without failing any read.
    TRY(context().Check());
    std::lock_guard lock(mutex_);
    return reads_;
}

}  // namespace tovrel::stream
