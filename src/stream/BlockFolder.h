#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/OpenFile.h"
#include "stream/Block.h"
#include "stream/Hold.h"

namespace tovrel::stream {

/// The blocks on disk, a file each. Best effort: a file that is unreadable or of the wrong length is a miss, and
/// failures to write or remove one go unreported. A file whose read fails is removed, or where it cannot be, no longer
/// counts until the block is written again. Thread-safe.
class BlockFolder {
public:
    BlockFolder(std::string path, std::int64_t limit) : path_(std::move(path)), limit_(limit) {}

    /// Null when absent.
    Block Read(const BlockName& name, std::int64_t length) const;
    /// The block's file, empty when absent. Files are replaced whole and never written in place, so what the open file
    /// holds stays the same whatever becomes of the name.
    std::optional<OpenFile> Open(const BlockName& name, std::int64_t length) const;
    bool Contains(const BlockName& name, std::int64_t length) const;
    void Write(const BlockName& name, const Block& block) const;

    /// Protects the files from `Prune`. Waits for a running one, so that whatever is there afterwards stays.
    Hold Pin(std::vector<BlockName> names);
    /// Removes unpinned files, in the order written, until the limit is met. Returns at once while another call runs.
    void Prune();

private:
    std::string PathOf(const BlockName& name) const { return path_ + "/" + name; }
    bool IsPinned(const BlockName& name) const;
    void Discard(const BlockName& name) const;
    bool IsUnreadable(const BlockName& name) const;
    void Unpin(const std::vector<BlockName>& names);

    const std::string path_;
    const std::int64_t limit_;
    /// Taken before `pinsMutex_`.
    std::mutex pruneMutex_;
    mutable std::mutex pinsMutex_;
    std::unordered_map<BlockName, int> pins_;
    mutable std::mutex unreadableMutex_;
    /// Files whose read failed and that could not be removed.
    mutable std::unordered_set<BlockName> unreadable_;
};

}  // namespace tovrel::stream
