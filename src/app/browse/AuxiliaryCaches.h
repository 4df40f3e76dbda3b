#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/Number.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// Keeps the small caches of the data folder (listings, thumbnails, seek previews, playlist inspections and torrent
/// metadata) within one budget, by removing the oldest files. Temporaries of theirs that are being written count too;
/// those that a run which ended left behind are removed. Thread-safe, and no call waits for the disk.
class AuxiliaryCaches {
public:
    explicit AuxiliaryCaches(std::string root, std::int64_t budget = 256 * kMiB)
        : root_(std::move(root)), budget_(budget) {}

    /// Whoever adds a file to one of the caches calls this. Every 32nd call prunes.
    void cacheWritten();
    /// Starts a pass, unless one is running.
    void pruneAux();

private:
    void Prune() const;

    const std::string root_;
    const std::int64_t budget_;
    std::atomic<std::uint64_t> cacheWrites_ = 0;
    std::atomic<bool> pruning_ = false;
    TaskGroup tasks_;
};

}  // namespace tovrel::app
