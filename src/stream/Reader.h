#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/Context.h"
#include "stream/File.h"
#include "stream/Priority.h"

namespace tovrel::stream {

class Scheduler;

/// How a reader competes with the others.
struct ReadPolicy {
    /// Of the blocks at the reader's position.
    Priority priority;
    /// Whether it fetches the store's whole look-ahead, or only the next megabyte.
    bool readsFarAhead;
};

constexpr ReadPolicy kForeground{Priority::Urgent, true};
constexpr ReadPolicy kSaving{Priority::Ahead, true};
constexpr ReadPolicy kBackground{Priority::Background, false};

enum class Whence { Start, Current, End };

/// Reads one file in order and has the blocks ahead of it fetched, until it is destroyed or its context ends. For one
/// task at a time; it must not outlive its store.
class Reader {
public:
    Reader(Scheduler& scheduler, const Context& context, File file, ReadPolicy policy);

    std::int64_t position() const { return position_; }

    /// Reads no further than the end of the block at the position; 0 at the end of the file.
    Result<std::size_t> Read(std::span<char> buffer);
    /// The same without a copy. The bytes are valid until the next read.
    Result<std::string_view> Next(std::int64_t limit = kBlockSize);
    /// The same, but it also stops waiting when `wait` ends, a child of the reader's context.
    Result<std::string_view> Next(const Context& wait, std::int64_t limit);

    /// Returns the new position, which may lie past the end.
    Result<std::int64_t> Seek(std::int64_t offset, Whence whence = Whence::Start);
    /// Keeps the far read-ahead below that offset.
    void SetEnd(std::int64_t end) { end_ = end; }

private:
    void PlanFarAhead(std::int64_t index);
    void PlanNearby(std::int64_t index);

    Scheduler& scheduler_;
    CancelScope scope_;
    File file_;
    ReadPolicy policy_;
    std::int64_t position_ = 0;
    std::int64_t end_;
    /// The block at which to plan again; empty after a seek.
    std::optional<std::int64_t> nextPlan_;
    Block current_;
};

}  // namespace tovrel::stream
