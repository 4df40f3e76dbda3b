#pragma once

#include <cstdint>
#include <list>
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
///
/// The folder keeps within its limit plus the blocks written between two prunes, whatever the speed of the writes: a
/// block that would take it further is not written, and neither is one that would leave less than the cache's reserve
/// free on the volume. The folder is listed once, by the first prune; from then on its files are known by what this
/// object writes and removes.
class BlockFolder {
public:
    /// Blocks written between two prunes, which start one each.
    static constexpr std::int64_t kWritesPerPrune = 512;

    BlockFolder(std::string path, std::int64_t limit) : path_(std::move(path)), limit_(limit) {}

    /// Null when absent.
    Block Read(const BlockName& name, std::int64_t length);
    /// The block's file, empty when absent. Files are replaced whole and never written in place, so what the open file
    /// holds stays the same whatever becomes of the name.
    std::optional<OpenFile> Open(const BlockName& name, std::int64_t length) const;
    bool Contains(const BlockName& name, std::int64_t length) const;
    void Write(const BlockName& name, const Block& block);

    /// Protects the files from `Prune`. Waits for a running one, so that whatever is there afterwards stays.
    Hold Pin(std::vector<BlockName> names);
    /// Removes unpinned files, in the order written, until the limit is met. While another call runs, returns at once
    /// and has that call run once more when it is done. The first call also removes the temporaries that a run which
    /// ended part-way left behind.
    void Prune();

private:
    struct Stored {
        std::int64_t size;
        std::list<BlockName>::iterator place;
    };

    std::string PathOf(const BlockName& name) const { return path_ + "/" + name; }
    bool IsPinned(const BlockName& name) const;
    void Discard(const BlockName& name);
    bool IsUnreadable(const BlockName& name) const;
    void Unpin(const std::vector<BlockName>& names);

    /// Counts the bytes as being written, unless they would take the folder past its bounds.
    bool Admit(std::int64_t size);
    void Learn();
    void Trim();
    void EnterLocked(const BlockName& name, std::int64_t size, std::list<BlockName>::iterator before);
    void ForgetLocked(const BlockName& name);

    const std::string path_;
    const std::int64_t limit_;
    /// Taken before `filesMutex_`, which is taken before `pinsMutex_`.
    std::mutex pruneMutex_;
    /// Whether the first prune has listed the folder. Guarded by `pruneMutex_`.
    bool learned_ = false;

    mutable std::mutex filesMutex_;
    /// The files known to be there, oldest first.
    std::list<BlockName> order_;
    std::unordered_map<BlockName, Stored> files_;
    /// Of the files known, and those being removed.
    std::int64_t total_ = 0;
    /// Of the blocks being written.
    std::int64_t writing_ = 0;
    bool pruning_ = false;
    bool prunePending_ = false;
    /// Files whose read failed and that could not be removed.
    mutable std::unordered_set<BlockName> unreadable_;

    mutable std::mutex pinsMutex_;
    std::unordered_map<BlockName, int> pins_;
};

}  // namespace tovrel::stream
