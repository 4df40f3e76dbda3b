/*
 * Keeps the equalizer settings, applies actions to them and saves them after a pause in the edits.
 * Actions pass through a bounded queue to one worker, which changes the settings under `mu_` and
 * emits the result. Preset files are read and written on a second strand, and autosaves wait on a
 * third. A loaded preset therefore takes `mu_` again and checks that no newer query has come in
 * meanwhile.
 */
#include "app/Equalizer.h"

#include "base/Path.h"
#include "equalizer/Preset.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kMaxWaiting = 256;

bool IsPreview(const Request& request) {
    return request.action == "equalizer-preview";
}

}  // namespace

Equalizer::Equalizer(const Events& events, const std::string& home, Duration autosaveDelay)
    : events_(events), path_(path::Join(home, ".tovrel-eq")), autosaveDelay_(autosaveDelay) {
    if (auto saved = equalizer::Load(path_)) {
        settings_ = std::move(*saved);
    } else if (!saved.error().Is(ErrorKind::NotExist)) {
        // A missing file just means that nothing was saved yet, and the defaults stand without a
        // report.
        events_.failure(saved.error());
    }
}

void Equalizer::enqueueEqualizer(Request request) {
    const Lock lock(queueMu_);
    if (closing_) {
        return;
    }
    // Only the last waiting preview is worth computing: `set, preview A` followed by preview B
    // becomes `set, preview B`. No task is posted, since the one posted for A will take B.
    if (IsPreview(request) && !queue_.empty() && IsPreview(queue_.back())) {
        queue_.back() = std::move(request);
    } else if (queue_.size() >= kMaxWaiting) {
        events_.failure(Error("Equalizer is busy; please try again"));
    } else {
        queue_.push_back(std::move(request));
        // One task is posted for each queued request, under the same lock, so TakeWaiting() always
        // finds the queue filled.
        worker_.Post([this] { events_.failure(handleEqualizer(TakeWaiting())); });
    }
}

void Equalizer::closeEqualizer() {
    Lock queueLock(queueMu_);
    closing_ = true;
    // The worker needs this lock in TakeWaiting(), so waiting for it with the lock held would
    // deadlock.
    queueLock.unlock();
    worker_.Wait();

    const Lock lock(mu_);
    timer_.Cancel();
    events_.failure(AutosaveLocked(lock));
    // Set after the last save, because AutosaveLocked() does nothing once it is true.
    closed_ = true;
}

Request Equalizer::TakeWaiting() {
    const Lock lock(queueMu_);
    Request request = std::move(queue_.front());
    queue_.pop_front();
    return request;
}

Result<void> Equalizer::handleEqualizer(const Request& request) {
    const Lock lock(mu_);
    // After query 5, a request with 4 is dropped, while another with 5 is still handled.
    if (request.query < query_) {
        return {};
    }
    query_ = request.query;
    rate_ = equalizer::UsableSampleRate(request.sampleRate);

    if (IsPreview(request)) {
        return request.equalizer ? PreviewLocked(lock, *request.equalizer) : Result<void>();
    }
    if (request.action == "equalizer-load") {
        presets_.Post([this, path = request.path, query = query_] { LoadPreset(path, query); });
        return {};
    }
    if (request.action == "equalizer-set") {
        if (!request.equalizer) {
            return {};
        }
        // Checked before the assignment, so that bad settings leave those in effect, and their
        // autosave, untouched.
        TRY(request.equalizer->Validate());
        settings_ = *request.equalizer;
        scheduleEqualizerSaveLocked(lock);
    }
    emitEqualizerLocked(lock);
    if (request.action == "equalizer-save") {
        // The settings are captured by value: the preset holds what was in effect now, whatever is
        // edited before the write.
        presets_.Post([this, path = request.path, settings = settings_] { SavePreset(path, settings); });
    }
    return {};
}

Result<void> Equalizer::PreviewLocked(const Lock&, const equalizer::Settings& settings) const {
    TRY(settings.Validate());
    events_.event("equalizer",
                  {{"settings", settings}, {"curve", settings.Curve(rate_)}, {"query", query_}, {"apply", false}});
    return {};
}

void Equalizer::SavePreset(const std::string& path, const equalizer::Settings& settings) const {
    if (const auto saved = equalizer::Save(path, settings)) {
        events_.status("Equalizer preset saved");
    } else {
        events_.failure(saved);
    }
}

void Equalizer::LoadPreset(const std::string& path, std::uint64_t query) {
    const Result<equalizer::Settings> loaded = equalizer::Load(path);

    const Lock lock(mu_);
    // An action handled during the read has raised `query_`, and its settings must not be
    // overwritten by the older load.
    if (closed_ || query != query_) {
        return;
    }
    if (loaded) {
        settings_ = *loaded;
        scheduleEqualizerSaveLocked(lock);
    }
    // Also after a failure, so that the interface can restore its view.
    emitEqualizerLocked(lock);
    if (!loaded) {
        events_.failure(loaded.error());
    }
}

void Equalizer::emitEqualizerLocked(const Lock&) const {
    events_.event("equalizer", {{"settings", settings_},
                                {"filter", settings_.Filter(rate_)},
                                {"curve", settings_.Curve(rate_)},
                                {"query", query_},
                                {"apply", true}});
}

void Equalizer::scheduleEqualizerSaveLocked(const Lock&) {
    dirty_ = true;
    // Replacing the scope cancels the pending timer, so each edit restarts the delay. With 400 ms,
    // edits at 0 and 300 ms give one save at about 700 ms.
    timer_ = CancelScope(autosaves_.context());
    autosaves_.Post([this, timer = timer_.context()] {
        if (timer.Sleep(autosaveDelay_)) {
            events_.failure(AutosaveLocked(Lock(mu_)));
        }
    });
}

Result<void> Equalizer::AutosaveLocked(const Lock&) {
    if (dirty_ && !closed_) {
        // A failed save returns here with `dirty_` still set, so the next timer or
        // closeEqualizer() tries again.
        TRY(equalizer::Save(path_, settings_));
        dirty_ = false;
    }
    return {};
}

}  // namespace tovrel::app
