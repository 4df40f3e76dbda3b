#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/Semaphore.h"
#include "delivery/Presentation.h"
#include "ffmpeg/Runner.h"

namespace tovrel::delivery {

/// A folder of media prepared for one kind of output, so that the next session of the same file starts at once. At
/// most two preparations run at once; entries in use are pinned and never pruned. Thread-safe.
class Remux {
public:
    static constexpr std::int64_t kDefaultLimit = 4 * kGiB;

    /// `limit` 0 or less is the default. Without `slots`, FFmpeg runs take no media slot.
    Remux(ffmpeg::Runner& runner, std::string folder, std::int64_t limit = 0, bool slots = true)
        : runner_(runner), folder_(std::move(folder)), limit_(limit > 0 ? limit : kDefaultLimit), slots_(slots) {}

    ffmpeg::Runner& runner() const { return runner_; }
    const std::string& folder() const { return folder_; }
    std::int64_t Budget() const { return limit_; }

    /// A place among the preparations of this cache.
    Result<Semaphore::Slot> EnterGate(const Context& context) { return gate_.Acquire(context); }
    bool TakesMediaSlots() const { return slots_; }
    /// One of the application's media slots, or an empty one when this cache takes none.
    Result<Semaphore::Slot> TakeMediaSlot(const Context& context);

    /// Where a prepared MP4 of the file with those tracks lies.
    std::string CacheName(const Info& info, const stream::File& file) const;
    /// Serves a prepared MP4, pinned while the presentation lives.
    Result<Presentation> Open(const std::string& path, const Info& info);

    /// Guards the pins, and is held across a whole prune.
    std::mutex& mutex() { return mu_; }
    void PinLocked(const std::string& path);
    void UnpinLocked(const std::string& path);
    /// Removes stale temporaries and, oldest first, unpinned entries until the cache fits `limit`.
    void PruneLocked(std::int64_t limit);

private:
    ffmpeg::Runner& runner_;
    const std::string folder_;
    const std::int64_t limit_;
    const bool slots_;
    Semaphore gate_{2};
    std::mutex mu_;
    std::map<std::string, int> pins_;
};

/// Whether both probes have a usable duration, and they differ by less than 2 s.
bool SameDuration(const Info& a, const Info& b);

}  // namespace tovrel::delivery
