/*
 * Shares a bounded LRU map of blocks between threads, with one mutex taken for the whole of each
 * call.
 */
#include "stream/MemoryCache.h"

namespace tovrel::stream {

Block MemoryCache::Find(const BlockName& name) {
    std::lock_guard lock(mutex_);
    const Block* const found = blocks_.Find(name);
    return found ? *found : nullptr;
}

bool MemoryCache::Contains(const BlockName& name) const {
    std::lock_guard lock(mutex_);
    return blocks_.Contains(name);
}

void MemoryCache::Remember(const BlockName& name, const Block& block) {
    std::lock_guard lock(mutex_);
    // Find also marks a block already held as recently used.
    if (!blocks_.Find(name)) {
        blocks_.Put(name, block, block->size());
    }
}

}  // namespace tovrel::stream
