/*
 * Runs two crews of background tasks, thumbnails and preloads, for the rows on show. A new view, a
 * switched crew or the end of a suspension leads to ScheduleLocked, whose timer task starts the
 * crews that ShouldStart lets run. A crew's queue doubles as its running flag: StartLocked sets it
 * and Stop drops it. The main lock guards all of this state.
 */
#include "app/browse/BrowserMedia.h"

#include "base/Log.h"

namespace tovrel::app {

namespace {

constexpr int kThumbnailWorkers = 2;
constexpr int kPreloadWorkers = 1;

}  // namespace

BrowserMedia::BrowserMedia(const Services& services, Worker thumbnails, Worker preloads)
    : services_(services),
      thumbnails_{.work = std::move(thumbnails), .size = kThumbnailWorkers, .scope = CancelScope()},
      preloads_{.work = std::move(preloads), .size = kPreloadWorkers, .scope = CancelScope()} {}

void BrowserMedia::ShowLocked(const MainLock& lock, View view) {
    view_ = std::move(view);
    // A running worker keeps the View copied at its start and only its queue grows, so moving to
    // another source needs CancelLocked first.
    for (Crew* crew : {&thumbnails_, &preloads_}) {
        if (crew->queue) {
            crew->queue->Add(view_.rows);
            crew->queue->Prioritize(visiblePaths_);
        }
    }
    ScheduleLocked(lock);
}

void BrowserMedia::CancelLocked(const MainLock&) {
    mediaTimer_.Cancel();
    Stop(thumbnails_);
    Stop(preloads_);
    // Without a source ShouldStart refuses both crews until the next ShowLocked.
    view_ = {};
}

void BrowserMedia::SetEnabledLocked(const MainLock& lock, Kind kind, bool enabled) {
    Crew& crew = kind == Kind::Thumbnails ? thumbnails_ : preloads_;
    if (crew.enabled != enabled) {
        crew.enabled = enabled;
        Stop(crew);
        ScheduleLocked(lock);
    }
}

void BrowserMedia::SetSuspendedLocked(const MainLock& lock, bool suspended) {
    if (suspended_ == suspended) {
        return;
    }
    suspended_ = suspended;
    if (suspended) {
        mediaTimer_.Cancel();
        Stop(thumbnails_);
        Stop(preloads_);
    } else {
        ScheduleLocked(lock);
    }
}

void BrowserMedia::SetVisibleLocked(const MainLock&, std::vector<std::string> paths) {
    visiblePaths_ = std::move(paths);
    for (Crew* crew : {&thumbnails_, &preloads_}) {
        if (crew->queue) {
            crew->queue->Prioritize(visiblePaths_);
        }
    }
}

void BrowserMedia::ScheduleLocked(const MainLock&) {
    if (!ShouldStart(thumbnails_) && !ShouldStart(preloads_)) {
        return;
    }
    mediaTimer_ = CancelScope(tasks_.context());
    // The delay is fixed here: a later DelayLocked does not move a timer that already sleeps.
    tasks_.Spawn([this, timer = mediaTimer_.context(), delay = mediaAfter_ - Clock::now()] {
        std::ignore = timer.Sleep(delay);
        const MainLock lock = services_.Lock();
        // The timer is cancelled under the main lock, so a cancel that came between the sleep and
        // the lock shows here.
        if (timer.Done()) {
            return;
        }
        if (DebugEnabled() && ShouldStart(thumbnails_)) {
            Log("start thumbnails: {} entries, generation {}", view_.rows.size(), view_.generation);
        }
        StartLocked(lock, thumbnails_);
        StartLocked(lock, preloads_);
    });
}

void BrowserMedia::StartLocked(const MainLock&, Crew& crew) {
    if (!ShouldStart(crew)) {
        return;
    }
    crew.queue = std::make_shared<ThumbQueue>();
    crew.queue->Add(view_.rows);
    crew.queue->Prioritize(visiblePaths_);
    crew.scope = CancelScope(tasks_.context());
    for (int worker = 0; worker < crew.size; ++worker) {
        // Each worker shares ownership of the queue, which has to outlive Stop dropping it.
        tasks_.Spawn([&work = crew.work, context = crew.scope.context(), queue = crew.queue, view = view_] {
            work(context, *queue, view);
        });
    }
}

void BrowserMedia::Stop(Crew& crew) {
    // Cancelled workers may still be finishing when the next run starts; a new queue and scope
    // keep the runs apart.
    crew.scope.Cancel();
    crew.queue = nullptr;
}

}  // namespace tovrel::app
