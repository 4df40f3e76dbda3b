#include "stream/MemoryCache.h"

namespace tovrel::stream {

Block MemoryCache::Find(const BlockName& name) {
    std::lock_guard lock(mutex_);
    return TouchLocked(name);
}

bool MemoryCache::Contains(const BlockName& name) const {
    std::lock_guard lock(mutex_);
    return index_.contains(name);
}

void MemoryCache::Remember(BlockName name, Block block) {
    Block evicted;  // freed outside the lock
    std::lock_guard lock(mutex_);
    if (TouchLocked(name)) {
        return;
    }
    items_.push_front({std::move(name), std::move(block)});
    index_.emplace(items_.front().name, items_.begin());
    if (items_.size() > capacity_) {
        evicted = std::move(items_.back().block);
        index_.erase(items_.back().name);
        items_.pop_back();
    }
}

Block MemoryCache::TouchLocked(const BlockName& name) {
    const auto found = index_.find(name);
    if (found == index_.end()) {
        return nullptr;
    }
    items_.splice(items_.begin(), items_, found->second);
    return found->second->block;
}

}  // namespace tovrel::stream
