/*
 * Samples a measure in a loop on a background thread and keeps the largest value. The sample count
 * depends on how long the measure takes, as the loop has no pause.
 */
#include "support/PeakWatch.h"

#include <algorithm>

#include "base/FileSystem.h"

namespace tovrel::inline support {

PeakWatch::Measure PeakWatch::FolderBytes(std::string folder) {
    return [folder = std::move(folder)] {
        std::int64_t total = 0;
        for (const FileInfo& file : ReadFolder(folder).value_or(std::vector<FileInfo>())) {
            total += file.IsRegular() ? file.size : 0;
        }
        return total;
    };
}

PeakWatch::PeakWatch(Measure measure)
    : measure_(std::move(measure)), thread_([this] {
          while (!stopped_) {
              Take();
          }
      }) {}

PeakWatch::~PeakWatch() {
    Stop();
}

std::int64_t PeakWatch::Stop() {
    // The exchange lets one call join, so the destructor may follow an explicit Stop. Joining
    // comes before the last sample because peak_ is not atomic.
    if (!stopped_.exchange(true)) {
        thread_.join();
    }
    Take();
    return peak_;
}

void PeakWatch::Take() {
    peak_ = std::max(peak_, measure_());
}

}  // namespace tovrel::inline support
