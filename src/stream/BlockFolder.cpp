#include "stream/BlockFolder.h"

#include <unistd.h>

#include <algorithm>

#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/Volume.h"
#include "stream/BlockBuffer.h"

namespace tovrel::stream {

namespace {

constexpr std::string_view kTemporaryPrefix = ".block-";
/// A block's temporary file lives for as long as one write takes; one this old was left by a run that ended.
constexpr std::int64_t kStaleTemporary = std::chrono::nanoseconds(1h).count();
/// How far past its limit the folder may grow while a prune is on its way.
constexpr std::int64_t kPruneSlack = BlockFolder::kWritesPerPrune * kBlockSize;

bool HasLength(const Result<FileInfo>& info, std::int64_t length) {
    return info && info->IsRegular() && info->size == length;
}

}  // namespace

Block BlockFolder::Read(const BlockName& name, std::int64_t length) {
    const auto file = Open(name, length);
    Block block = file ? ReadBlock(*file, 0, length) : nullptr;
    if (!block && HasLength(Stat(PathOf(name)), length)) {
        Discard(name);
    }
    return block;
}

// A file that stays after a failed read would pass for the block by its length alone.
void BlockFolder::Discard(const BlockName& name) {
    const bool removed = bool(Remove(PathOf(name)));
    std::lock_guard lock(filesMutex_);
    if (removed) {
        ForgetLocked(name);
    } else {
        unreadable_.insert(name);
    }
}

bool BlockFolder::IsUnreadable(const BlockName& name) const {
    std::lock_guard lock(filesMutex_);
    return unreadable_.contains(name);
}

std::optional<OpenFile> BlockFolder::Open(const BlockName& name, std::int64_t length) const {
    auto file = OpenFile::Open(PathOf(name));
    if (!file || !HasLength(file->Stat(), length)) {
        return std::nullopt;
    }
    return std::move(*file);
}

bool BlockFolder::Contains(const BlockName& name, std::int64_t length) const {
    // The length alone would count a file that this user may not read, such as one left by a run under another.
    const std::string path = PathOf(name);
    return HasLength(Stat(path), length) && ::access(path.c_str(), R_OK) == 0 && !IsUnreadable(name);
}

void BlockFolder::Write(const BlockName& name, const Block& block) {
    const auto size = static_cast<std::int64_t>(block->size());
    if (!Admit(size)) {
        return;
    }
    const bool written = bool(WriteFileAtomically(PathOf(name), *block, Durability::Cache, kTemporaryPrefix));
    std::lock_guard lock(filesMutex_);
    writing_ -= size;
    if (written) {
        EnterLocked(name, size, order_.end());
        unreadable_.erase(name);
    }
}

// Both bounds count what is being written too, so that writers at once cannot pass them together.
bool BlockFolder::Admit(std::int64_t size) {
    std::lock_guard lock(filesMutex_);
    if (total_ + writing_ + size > limit_ + kPruneSlack) {
        return false;
    }
    const auto space = SpaceOf(path_);
    if (!space || space->available - writing_ - size < CacheReserve(*space)) {
        return false;
    }
    writing_ += size;
    return true;
}

void BlockFolder::EnterLocked(const BlockName& name, std::int64_t size, std::list<BlockName>::iterator before) {
    ForgetLocked(name);
    files_.emplace(name, Stored{.size = size, .place = order_.insert(before, name)});
    total_ += size;
}

void BlockFolder::ForgetLocked(const BlockName& name) {
    if (const auto found = files_.find(name); found != files_.end()) {
        total_ -= found->second.size;
        order_.erase(found->second.place);
        files_.erase(found);
    }
}

Hold BlockFolder::Pin(std::vector<BlockName> names) {
    std::lock_guard noPruning(pruneMutex_);
    std::lock_guard lock(pinsMutex_);
    for (const BlockName& name : names) {
        ++pins_[name];
    }
    return Hold([this, names = std::move(names)] { Unpin(names); });
}

void BlockFolder::Unpin(const std::vector<BlockName>& names) {
    std::lock_guard lock(pinsMutex_);
    for (const BlockName& name : names) {
        if (--pins_[name] == 0) {
            pins_.erase(name);
        }
    }
}

bool BlockFolder::IsPinned(const BlockName& name) const {
    std::lock_guard lock(pinsMutex_);
    return pins_.contains(name);
}

void BlockFolder::Prune() {
    {
        std::lock_guard lock(filesMutex_);
        if (pruning_) {
            prunePending_ = true;
            return;
        }
        pruning_ = true;
    }
    for (;;) {
        {
            std::lock_guard pruning(pruneMutex_);
            if (!learned_) {
                Learn();
            }
            Trim();
        }
        std::lock_guard lock(filesMutex_);
        if (!std::exchange(prunePending_, false)) {
            pruning_ = false;
            return;
        }
    }
}

// Files written meanwhile are known already, and are newer than any that the listing finds.
void BlockFolder::Learn() {
    auto listed = ReadFolder(path_);
    if (!listed) {
        return;
    }
    learned_ = true;
    const std::int64_t now = UnixNanoseconds();
    std::vector<FileInfo> found;
    for (FileInfo& file : *listed) {
        if (file.IsDirectory()) {
            continue;
        }
        if (!file.name.starts_with('.')) {
            found.push_back(std::move(file));
        } else if (file.name.starts_with(kTemporaryPrefix) && file.modified < now - kStaleTemporary) {
            std::ignore = Remove(PathOf(file.name));
        }
    }
    std::ranges::sort(found, {}, &FileInfo::modified);

    std::lock_guard lock(filesMutex_);
    const auto thisRun = order_.begin();
    for (const FileInfo& file : found) {
        if (!files_.contains(file.name)) {
            EnterLocked(file.name, file.size, thisRun);
        }
    }
}

// A file counts until it is gone, so that no write is admitted for room that is not free yet.
void BlockFolder::Trim() {
    std::vector<std::pair<BlockName, std::int64_t>> doomed;
    {
        std::lock_guard lock(filesMutex_);
        std::int64_t kept = total_;
        for (auto next = order_.begin(); kept > limit_ && next != order_.end();) {
            const BlockName& name = *next;
            if (IsPinned(name)) {
                ++next;
                continue;
            }
            const auto found = files_.find(name);
            doomed.emplace_back(name, found->second.size);
            kept -= found->second.size;
            files_.erase(found);
            next = order_.erase(next);
        }
    }
    // Kept in their order, at the front, to be tried first the next time.
    std::vector<std::pair<BlockName, std::int64_t>> stuck;
    for (auto& [name, size] : doomed) {
        const auto removed = Remove(PathOf(name));
        std::lock_guard lock(filesMutex_);
        if (removed || removed.error().Is(ErrorKind::NotExist)) {
            total_ -= size;
        } else {
            stuck.emplace_back(std::move(name), size);
        }
    }
    std::lock_guard lock(filesMutex_);
    const auto front = order_.begin();
    for (const auto& [name, size] : stuck) {
        total_ -= size;
        if (!files_.contains(name)) {
            EnterLocked(name, size, front);
        }
    }
}

}  // namespace tovrel::stream
