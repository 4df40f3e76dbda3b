#include "app/browse/AuxiliaryCaches.h"

#include <algorithm>
#include <vector>

#include "app/browse/ListingFile.h"
#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::app {

namespace {

constexpr std::uint64_t kWritesPerPass = 32;
constexpr std::string_view kCacheFolders[] = {"thumbnails", "seeks", "playlist", "torrents/metadata"};

struct CacheFile {
    std::string path;
    std::int64_t size;
    std::int64_t modified;
};

/// Hidden files are still being written.
void AddFiles(const std::string& folder, std::string_view prefix, std::vector<CacheFile>& files) {
    for (const FileInfo& info : ReadFolder(folder).value_or(std::vector<FileInfo>())) {
        if (!info.IsDirectory() && !info.name.starts_with('.') && info.name.starts_with(prefix)) {
            files.push_back({path::Join(folder, info.name), info.size, info.modified});
        }
    }
}

}  // namespace

void AuxiliaryCaches::cacheWritten() {
    if (++cacheWrites_ % kWritesPerPass == 0) {
        pruneAux();
    }
}

void AuxiliaryCaches::pruneAux() {
    if (!pruning_.exchange(true)) {
        tasks_.Spawn([this] {
            Prune();
            pruning_ = false;
        });
    }
}

void AuxiliaryCaches::Prune() const {
    std::vector<CacheFile> files;
    AddFiles(root_, kListingFilePrefix, files);
    for (const std::string_view folder : kCacheFolders) {
        AddFiles(path::Join(root_, folder), "", files);
    }
    std::int64_t total = 0;
    for (const CacheFile& file : files) {
        total += file.size;
    }

    std::ranges::sort(files, {}, &CacheFile::modified);
    for (const CacheFile& file : files) {
        if (total <= budget_) {
            return;
        }
        if (Remove(file.path)) {
            total -= file.size;
        }
    }
}

}  // namespace tovrel::app
