/*
 * Keeps a folder of prepared media within a size limit and serves an MP4 file from it as a
 * presentation. Open pins the file, marks it as just used and returns the handler; the
 * presentation's `close` unpins it. PruneLocked deletes the longest unused entries first and
 * passes over pinned ones. Methods whose names end in Locked expect the caller to hold mu_, which
 * guards the pin counts.
 */
#include "delivery/Remux.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Sha256.h"
#include "http/Content.h"

namespace tovrel::delivery {

namespace {

constexpr auto kStaleTemporary = 24h;

struct Candidate {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;
};

std::int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A folder that cannot be read counts as empty, so the sum may be too low, but pruning goes on.
std::int64_t FolderSize(const std::string& folder) {
    std::int64_t total = 0;
    const auto entries = ReadFolder(folder);
    for (const FileInfo& entry : entries ? *entries : std::vector<FileInfo>()) {
        const std::string path = path::Join(folder, entry.name);
        if (entry.IsRegular()) {
            total += entry.size;
        } else if (entry.IsDirectory()) {
            total += FolderSize(path);
        }
    }
    return total;
}

std::string ExtensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

Result<Semaphore::Slot> Remux::TakeMediaSlot(const Context& context) {
    // Without a semaphore the slot is empty and limits nothing, but a context that has ended still
    // fails here.
    if (!slots_) {
        TRY(context.Check());
        return Semaphore::Slot();
    }
    return runner_.TakeSlot(context);
}

// The name depends on the file's key and its tracks, so a change in either leads to a new file.
// The old one then ages until PruneLocked removes it.
std::string Remux::CacheName(const Info& info, const stream::File& file) const {
    return path::Join(folder_, Sha256HexOfFields({"remux-v1", file.key, TracksJson(info.tracks)}) + ".mp4");
}

// Pins are counted, since several presentations may have the same file open.
void Remux::PinLocked(const std::string& path) {
    ++pins_[path];
}

void Remux::UnpinLocked(const std::string& path) {
    // The entry is erased at 0 because PruneLocked takes any path in the map as pinned.
    if (const auto found = pins_.find(path); found != pins_.end() && --found->second <= 0) {
        pins_.erase(found);
    }
}

Result<Presentation> Remux::Open(const std::string& path, const Info& info) {
    const std::lock_guard guard(mu_);
    TRY_ASSIGN(auto opened, OpenFile::Open(path));
    auto file = std::make_shared<OpenFile>(std::move(opened));
    TRY_ASSIGN(const FileInfo facts, file->Stat());
    if (!facts.IsRegular() || facts.size <= 0) {
        return Fail("invalid prepared file");
    }
    // The pin must come before pruning, or this very file could be deleted to make room. The new
    // modification time records the use, by which PruneLocked orders its candidates; the handler
    // passes on the time read before that.
    PinLocked(path);
    std::ignore = SetModified(path, NowNanoseconds());
    PruneLocked(limit_);
    return Presentation{
        .entryPath = "video.mp4",
        .contentType = "video/mp4",
        .mode = "remux",
        .defaultSubtitle = DefaultSubtitle(info),
        .handler =
            [file, modified = facts.modified](http::ResponseWriter& writer, const http::ServerRequest& request) {
                if (request.path != "/video.mp4") {
                    writer.NotFound();
                    return;
                }
                writer.headers().Set("Content-Type", "video/mp4");
                http::ServeOpenFile(writer, request, *file, modified);
            },
        .close = Once([this, file, path] {
            std::ignore = file->Close();
            const std::lock_guard guard(mu_);
            UnpinLocked(path);
            PruneLocked(limit_);
        }),
    };
}

void Remux::PruneLocked(std::int64_t limit) {
    const auto entries = ReadFolder(folder_);
    if (!entries) {
        return;
    }
    const std::int64_t staleBefore =
        NowNanoseconds() - std::chrono::duration_cast<std::chrono::nanoseconds>(kStaleTemporary).count();
    std::int64_t total = 0;
    std::vector<Candidate> candidates;
    for (const FileInfo& entry : *entries) {
        const std::string path = path::Join(folder_, entry.name);
        const bool pinned = pins_.contains(path);
        const std::string extension = ExtensionOf(entry.name);
        // Temporary folders and .part files are not counted in `total`. They go by age alone, once
        // last modified more than 24 hours ago, so that work in progress is left in place.
        if (entry.IsDirectory() && entry.name.starts_with(".hls-")) {
            if (entry.modified < staleBefore && !pinned) {
                std::ignore = RemoveAll(path);
            }
        } else if (entry.IsDirectory() && extension == "hls") {
            const std::int64_t size = FolderSize(path);
            total += size;
            if (!pinned) {
                candidates.push_back({path, size, entry.modified});
            }
        } else if (entry.IsRegular() && entry.name.starts_with(".remux-") && entry.name.ends_with(".part")) {
            if (entry.modified < staleBefore) {
                std::ignore = Remove(path);
            }
        } else if (entry.IsRegular() && (extension == "mp4" || extension == "wav" || extension == "flac")) {
            total += entry.size;
            if (!pinned) {
                candidates.push_back({path, entry.size, entry.modified});
            }
        }
    }
    std::ranges::stable_sort(candidates, {}, &Candidate::modified);
    // Pinned entries count towards `total` but are no candidates. With a limit of 10, a pinned 6
    // and unpinned sizes 3 and 4, of which 3 is older, the 3 goes and the remaining 10 is enough.
    // An entry that cannot be removed keeps its size in the total, and the next one is tried.
    for (const Candidate& candidate : candidates) {
        if (total <= limit) {
            break;
        }
        if (RemoveAll(candidate.path)) {
            total -= candidate.size;
        }
    }
}

// A duration that is missing or not above 0 matches nothing, not even another such one. 100 and
// 101.9 seconds count as the same, 100 and 102 do not.
bool SameDuration(const Info& a, const Info& b) {
    const auto first = ParsedDuration(a);
    const auto second = ParsedDuration(b);
    return first && second && *first > 0 && *second > 0 && std::abs(*first - *second) < 2;
}

}  // namespace tovrel::delivery
