#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "stream/Block.h"

namespace tovrel::stream {

/// The most recently read blocks. Thread-safe.
class MemoryCache {
public:
    explicit MemoryCache(std::size_t capacity) : capacity_(capacity) {}

    /// Null when absent. A hit becomes the most recently used block.
    Block Find(const BlockName& name);
    bool Contains(const BlockName& name) const;
    /// Keeps the bytes already held when the name is present.
    void Remember(BlockName name, Block block);

private:
    struct Item {
        BlockName name;
        Block block;
    };

    Block TouchLocked(const BlockName& name);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    /// The most recently used first.
    std::list<Item> items_;
    std::unordered_map<std::string_view, std::list<Item>::iterator> index_;
};

}  // namespace tovrel::stream
