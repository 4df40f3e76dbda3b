#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Services.h"
#include "app/SourceOwner.h"
#include "app/browse/ThumbQueue.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// Decides when the thumbnails and preloads of the browser's view run: once the view has settled, for the visible rows
/// first, and no longer than the view lasts. Guarded by the main lock.
class BrowserMedia {
public:
    enum class Kind { Thumbnails, Preloads };

    /// What the workers work for.
    struct View {
        SourceOwner source;
        std::uint64_t generation = 0;
        Rows rows;
    };

    /// Takes videos from the queue until the context ends.
    using Worker = std::function<void(const Context& context, ThumbQueue& queue, const View& view)>;

    BrowserMedia(const Services& services, Worker thumbnails, Worker preloads);

    /// Gives the view's rows to the running workers, and starts the others when their time has come.
    void ShowLocked(const MainLock& lock, View view);
    /// Ends the view's work, without waiting for it.
    void CancelLocked(const MainLock& lock);

    void SetEnabledLocked(const MainLock& lock, Kind kind, bool enabled);
    void SetVisibleLocked(const MainLock& lock, std::vector<std::string> paths);
    /// Holds back all work, running or not, until released.
    void SetSuspendedLocked(const MainLock& lock, bool suspended);
    bool suspendedLocked(const MainLock&) const { return suspended_; }
    /// Work that has not started does not start before that time.
    void DelayLocked(const MainLock&, TimePoint until) { mediaAfter_ = until; }

    /// Waits for the cancelled workers. Never call it under a lock.
    void Wait() { tasks_.Wait(); }

private:
    struct Crew {
        const Worker work;
        const int size;
        bool enabled = true;
        /// Null while the crew does not run.
        std::shared_ptr<ThumbQueue> queue;
        CancelScope scope;
    };

    bool ShouldStart(const Crew& crew) const { return view_.source && !suspended_ && crew.enabled && !crew.queue; }
    void ScheduleLocked(const MainLock& lock);
    void StartLocked(const MainLock& lock, Crew& crew);
    static void Stop(Crew& crew);

    const Services services_;
    Crew thumbnails_;
    Crew preloads_;
    View view_;
    std::vector<std::string> visiblePaths_;
    bool suspended_ = false;
    TimePoint mediaAfter_;
    CancelScope mediaTimer_;
    TaskGroup tasks_;
};

}  // namespace tovrel::app
