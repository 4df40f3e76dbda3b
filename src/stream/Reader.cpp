/*
 * Turns a sequential read into block requests: Next plans fetches when the position reaches the
 * block in nextPlan_, waits for the current block and hands out a view into it. Planning goes to
 * the scheduler and returns at once, so later blocks can be fetched while the caller uses earlier
 * ones. Seek moves the position and drops the plan.
 */
#include "stream/Reader.h"

#include <algorithm>
#include <iterator>

#include "stream/Scheduler.h"

namespace tovrel::stream {

namespace {

constexpr std::int64_t kFarStep = Scheduler::kJobBlocks;
constexpr std::int64_t kNearStep = 4;

}  // namespace

Reader::Reader(Scheduler& scheduler, const Context& context, File file, ReadPolicy policy)
    : scheduler_(scheduler), scope_(context), file_(std::move(file)), policy_(policy), end_(file_.entry.size) {}

Result<std::size_t> Reader::Read(std::span<char> buffer) {
    TRY_ASSIGN(const std::string_view bytes, Next(std::ssize(buffer)));
    std::ranges::copy(bytes, buffer.begin());
    return bytes.size();
}

Result<std::string_view> Reader::Next(std::int64_t limit) {
    return Next(scope_.context(), limit);
}

Result<std::string_view> Reader::Next(const Context& wait, std::int64_t limit) {
    if (limit <= 0 || position_ >= file_.entry.size) {
        return std::string_view();
    }
    const std::int64_t index = position_ / kBlockSize;
    if (!nextPlan_ || index >= *nextPlan_) {
        policy_.readsFarAhead ? PlanFarAhead(index) : PlanNearby(index);
    }
    // current_ keeps the block alive, which is why the returned view lasts until the next read
    // replaces it.
    TRY_ASSIGN(current_, scheduler_.Await(wait, file_, index, policy_.priority));
    const std::string_view bytes = std::string_view(*current_).substr(position_ % kBlockSize, limit);
    position_ += std::ssize(bytes);
    return bytes;
}

Result<std::int64_t> Reader::Seek(std::int64_t offset, Whence whence) {
    const std::int64_t origin = whence == Whence::Start ? 0 : whence == Whence::Current ? position_ : file_.entry.size;
    std::int64_t position = 0;
    if (__builtin_add_overflow(origin, offset, &position)) {
        return Fail("Invalid seek");
    }
    if (position < 0) {
        return Fail("Negative seek");
    }
    // After a backward seek the index would lie below the old mark, and nothing would be planned
    // ahead.
    nextPlan_.reset();
    return position_ = position;
}

// The steps are aligned, so that the jobs of every reader and every seek coincide instead of fragmenting each other.
void Reader::PlanFarAhead(std::int64_t index) {
    const std::int64_t end = BlocksFor(end_);
    // From block 40 the first job covers 40 to 63, and the further ones start at 64, 96 and so on.
    const std::int64_t stepEnd = (index / kFarStep + 1) * kFarStep;
    // At or past end_ this range is empty, and Next gets the block through Await alone.
    scheduler_.Enqueue(scope_.context(), file_, index, std::min(stepEnd, end), policy_.priority);

    const std::int64_t lookAhead = scheduler_.LookAhead();
    for (std::int64_t first = stepEnd; first < end && first * kBlockSize - position_ < lookAhead; first += kFarStep) {
        scheduler_.Enqueue(scope_.context(), file_, first, std::min(first + kFarStep, end), Priority::Ahead);
    }
    nextPlan_ = stepEnd;
}

void Reader::PlanNearby(std::int64_t index) {
    scheduler_.Enqueue(scope_.context(), file_, index, index + kNearStep, policy_.priority);
    nextPlan_ = index + kNearStep;
}

}  // namespace tovrel::stream
