#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "stream/BlockFolder.h"
#include "stream/File.h"
#include "stream/MemoryCache.h"
#include "stream/SavedCopy.h"

namespace tovrel::stream {

/// The places that may hold a block, in the order asked: memory, a full download's copy, the block folder. Thread-safe.
class BlockCache {
public:
    static constexpr std::size_t kMemoryBlocks = 256;

    BlockCache(std::string folder, std::int64_t diskLimit) : folder_(std::move(folder), diskLimit) {}

    MemoryCache& memory() { return memory_; }
    BlockFolder& folder() { return folder_; }

    /// Null when no place has the block. One that is found is in memory afterwards. A full download's copy whose read
    /// fails serves no more blocks.
    Block Read(const File& file, std::int64_t index);
    bool Contains(const File& file, std::int64_t index) const;

    /// Has the copy serve the file's blocks, in place of any earlier one.
    Hold AddCopy(const File& file, std::shared_ptr<const SavedCopy> copy);

private:
    std::shared_ptr<const SavedCopy> CopyOf(const File& file) const;
    /// Unless another copy has taken its place.
    void DropCopy(const std::string& key, const std::shared_ptr<const SavedCopy>& copy);

    MemoryCache memory_{kMemoryBlocks};
    BlockFolder folder_;
    mutable std::mutex copiesMutex_;
    std::map<std::string, std::shared_ptr<const SavedCopy>> copies_;
};

}  // namespace tovrel::stream
