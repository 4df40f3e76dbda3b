#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Number.h"

namespace tovrel::stream {

/// Block `i` of a file covers the bytes from `i * kBlockSize`; only the last one may be short.
constexpr std::int64_t kBlockSize = 256 * kKiB;

/// A block's bytes, shared between caches and readers without copying. Null stands for a missing block.
using Block = std::shared_ptr<const std::string>;

/// Identifies a block in memory, among the fetches and pins, and on disk.
using BlockName = std::string;

/// How many blocks it takes to hold that many bytes.
constexpr std::int64_t BlocksFor(std::int64_t bytes) {
    return bytes / kBlockSize + (bytes % kBlockSize > 0 ? 1 : 0);
}

}  // namespace tovrel::stream
