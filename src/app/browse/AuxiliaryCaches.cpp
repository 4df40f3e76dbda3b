#include "app/browse/AuxiliaryCaches.h"

#include <algorithm>
#include <vector>

#include "app/browse/ListingFile.h"
#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::app {

namespace {

constexpr std::uint64_t kWritesPerPass = 32;
constexpr std::string_view kCacheFolders[] = {"thumbnails", "seeks", "playlist", "torrents/metadata"};
/// The hidden names under which the caches' files are written before they get their own.
constexpr std::string_view kTemporaryPrefixes[] = {".listing-",  ".seek-", ".scenes-",  ".wave-",
                                                   ".playlist-", ".tmp-",  ".torrent-", ".peers-"};
/// Each of those is written in one go, in seconds; one left alone this long belongs to a run that ended.
constexpr std::int64_t kStaleTemporary = std::chrono::nanoseconds(1h).count();

struct CacheFile {
    std::string path;
    std::int64_t size;
    std::int64_t modified;
    /// Counts, but is not the pass's to remove.
    bool writing = false;
};

bool IsTemporary(const FileInfo& info) {
    return info.IsRegular() && std::ranges::any_of(kTemporaryPrefixes, [&](std::string_view prefix) {
               return info.name.starts_with(prefix);
           });
}

/// Other hidden files are not ours.
void AddFiles(const std::string& folder, std::string_view prefix, std::vector<CacheFile>& files) {
    const std::int64_t stale = UnixNanoseconds() - kStaleTemporary;
    for (const FileInfo& info : ReadFolder(folder).value_or(std::vector<FileInfo>())) {
        const std::string path = path::Join(folder, info.name);
        if (IsTemporary(info) && info.modified < stale) {
            std::ignore = Remove(path);
        } else if (IsTemporary(info)) {
            files.push_back({path, info.size, info.modified, true});
        } else if (!info.IsDirectory() && !info.name.starts_with('.') && info.name.starts_with(prefix)) {
            files.push_back({path, info.size, info.modified});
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
        if (!file.writing && Remove(file.path)) {
            total -= file.size;
        }
    }
}

}  // namespace tovrel::app
