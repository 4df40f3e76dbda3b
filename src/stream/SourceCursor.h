#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "stream/File.h"

namespace tovrel::stream {

/// Reads one fetch job's blocks from their source: consecutive ones through one stream where the source has streams,
/// and each with up to three attempts.
class SourceCursor {
public:
    /// Every byte that arrives is added to `fetched`. A cursor that reads `ahead` leaves the source's first turn to
    /// what players wait for, and tells the source that its reader reads on `reach` bytes past where it opens.
    SourceCursor(const Context& context, const File& file, std::atomic<std::int64_t>& fetched, bool ahead,
                 std::int64_t reach = 0)
        : context_(context), file_(file), fetched_(fetched), ahead_(ahead), reach_(reach) {}

    /// The caller means to go on with the blocks up to, not including, `runEnd`.
    Result<Block> Read(std::int64_t index, std::int64_t runEnd);

private:
    Result<void> Attempt(std::int64_t index, std::int64_t runEnd, std::span<char> buffer);
    Result<void> Open(remote::RangeFS& source, std::int64_t index, std::int64_t runEnd);

    const Context& context_;
    const File& file_;
    std::atomic<std::int64_t>& fetched_;
    const bool ahead_;
    const std::int64_t reach_;
    std::unique_ptr<remote::Stream> stream_;
    /// The block at which `stream_` stands, and the one at which it may end.
    std::int64_t streamIndex_ = 0;
    std::int64_t streamEnd_ = 0;
};

}  // namespace tovrel::stream
