#include "stream/BlockCache.h"

namespace tovrel::stream {

Block BlockCache::Read(const File& file, std::int64_t index) {
    const BlockName name = file.NameOf(index);
    if (Block block = memory_.Find(name)) {
        return block;
    }
    // A copy only grows, so one that holds the block and gives nothing has failed to read it.
    const auto copy = CopyOf(file);
    const bool copied = copy && copy->Contains(file, index);
    Block block = copied ? copy->Read(file, index) : nullptr;
    if (copied && !block) {
        // The copy would otherwise go on passing for the place that has its blocks.
        DropCopy(file.key, copy);
    }
    if (!block) {
        block = folder_.Read(name, file.BlockLength(index));
    }
    if (block) {
        memory_.Remember(name, block);
    }
    return block;
}

bool BlockCache::Contains(const File& file, std::int64_t index) const {
    const BlockName name = file.NameOf(index);
    if (memory_.Contains(name)) {
        return true;
    }
    const auto copy = CopyOf(file);
    return (copy && copy->Contains(file, index)) || folder_.Contains(name, file.BlockLength(index));
}

Hold BlockCache::AddCopy(const File& file, std::shared_ptr<const SavedCopy> copy) {
    std::lock_guard lock(copiesMutex_);
    copies_[file.key] = copy;
    return Hold([this, key = file.key, copy] { DropCopy(key, copy); });
}

void BlockCache::DropCopy(const std::string& key, const std::shared_ptr<const SavedCopy>& copy) {
    std::lock_guard lock(copiesMutex_);
    if (const auto found = copies_.find(key); found != copies_.end() && found->second == copy) {
        copies_.erase(found);
    }
}

std::shared_ptr<const SavedCopy> BlockCache::CopyOf(const File& file) const {
    std::lock_guard lock(copiesMutex_);
    const auto found = copies_.find(file.key);
    return found == copies_.end() ? nullptr : found->second;
}

}  // namespace tovrel::stream
