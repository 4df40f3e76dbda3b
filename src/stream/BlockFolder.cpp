#include "stream/BlockFolder.h"

#include <unistd.h>

#include <algorithm>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "stream/BlockBuffer.h"

namespace tovrel::stream {

namespace {

bool HasLength(const Result<FileInfo>& info, std::int64_t length) {
    return info && info->IsRegular() && info->size == length;
}

}  // namespace

Block BlockFolder::Read(const BlockName& name, std::int64_t length) const {
    const auto file = Open(name, length);
    Block block = file ? ReadBlock(*file, 0, length) : nullptr;
    if (!block && HasLength(Stat(PathOf(name)), length)) {
        Discard(name);
    }
    return block;
}

// A file that stays after a failed read would pass for the block by its length alone.
void BlockFolder::Discard(const BlockName& name) const {
    if (Remove(PathOf(name))) {
        return;
    }
    std::lock_guard lock(unreadableMutex_);
    unreadable_.insert(name);
}

bool BlockFolder::IsUnreadable(const BlockName& name) const {
    std::lock_guard lock(unreadableMutex_);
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

void BlockFolder::Write(const BlockName& name, const Block& block) const {
    if (WriteFileAtomically(PathOf(name), *block, Durability::Cache, ".block-")) {
        std::lock_guard lock(unreadableMutex_);
        unreadable_.erase(name);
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
    const std::unique_lock pruning(pruneMutex_, std::try_to_lock);
    if (!pruning) {
        return;
    }
    auto files = ReadFolder(path_);
    if (!files) {
        return;
    }
    std::erase_if(*files, [](const FileInfo& file) { return file.IsDirectory() || file.name.starts_with('.'); });
    std::ranges::sort(*files, {}, &FileInfo::modified);

    std::int64_t total = 0;
    for (const FileInfo& file : *files) {
        total += file.size;
    }
    for (const FileInfo& file : *files) {
        if (total <= limit_) {
            break;
        }
        if (!IsPinned(file.name) && Remove(PathOf(file.name))) {
            total -= file.size;
        }
    }
}

}  // namespace tovrel::stream
