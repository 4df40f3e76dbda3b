#pragma once

#include <cstddef>
#include <mutex>

#include "base/LruCache.h"
#include "stream/Block.h"

namespace tovrel::stream {

/// The most recently read blocks. Thread-safe.
class MemoryCache {
public:
    explicit MemoryCache(std::size_t capacity) : blocks_(capacity, capacity * kBlockSize) {}

    /// Null when absent. A hit becomes the most recently used block.
    Block Find(const BlockName& name);
    bool Contains(const BlockName& name) const;
    /// Keeps the bytes already held when the name is present.
    void Remember(const BlockName& name, const Block& block);

private:
    mutable std::mutex mutex_;
    LruCache<BlockName, Block> blocks_;
};

}  // namespace tovrel::stream
