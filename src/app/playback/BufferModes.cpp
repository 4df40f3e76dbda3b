/*
 * Switches the store between normal and resilient buffering and, in the full download mode, saves
 * the playing file on a background task. The data goes into a temporary file that is published
 * under the main lock, after which the task stays until its scope ends. `fullDownload_` names the
 * current download and is used only under that lock, as is the sending of events.
 */
#include "app/playback/BufferModes.h"

#include "app/playback/DownloadName.h"
#include "app/settings/Settings.h"
#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

enum class Mode { Normal, Extra, FullDownload };

constexpr auto kProgressInterval = 1s;

// `enabled` counts only with mode 0, so 0 with it set and 1 both give `Extra`. An unknown number
// such as 3 gives nothing, and the request is then ignored.
std::optional<Mode> ModeOf(const Request& request) {
    switch (request.mode) {
        case 0: return request.enabled ? Mode::Extra : Mode::Normal;
        case 1: return Mode::Extra;
        case 2: return Mode::FullDownload;
        default: return std::nullopt;
    }
}

std::optional<std::string_view> ReasonNotToDownload(const stream::File& file, const SourceOwner& source) {
    // The order decides which reason the user sees: a local file without a size is reported as
    // already on the device.
    if (remote::IsLocal(*file.fs)) {
        return "This video is already on your device.";
    }
    if (file.entry.size < 1) {
        return "The server did not provide a downloadable file size.";
    }
    if (!source) {
        return "The video source is no longer available.";
    }
    return std::nullopt;
}

}  // namespace

void BufferModes::setBufferMode(const Request& request) {
    const MainLock lock = services_.Lock();
    const auto session = playback_.seekLocked(lock);
    // A request without a session id applies to whatever is playing, while one that names another
    // session is dropped.
    const bool stale = !request.session.empty() && (!session || session->id() != request.session);
    const auto mode = ModeOf(request);
    if (tasks_.context().Done() || stale || !mode) {
        return;
    }
    services_.store.SetResilient(mode != Mode::Normal);
    if (mode == Mode::FullDownload) {
        SelectFullDownloadLocked(lock, request.query);
    } else if (fullDownload_ && fullDownload_->saved.empty()) {
        // Only an unfinished download is canceled. A saved one keeps its scope, since its task
        // holds the copy until that scope ends.
        fullDownload_->scope.Cancel();
    }
}

void BufferModes::Close() {
    // Canceling must come first, as a task with a saved file otherwise waits for the playback to
    // end. The caller must not hold the main lock, which the tasks take before they finish.
    tasks_.Cancel();
    tasks_.Wait();
}

void BufferModes::SelectFullDownloadLocked(const MainLock& lock, std::uint64_t query) {
    const auto session = playback_.seekLocked(lock);
    if (!session) {
        return;
    }
    // Choosing the mode again for the same playback starts no second download. Later events carry
    // the new query, and a file that is already saved is announced again, since no other event
    // would follow. A canceled download is not reused.
    if (fullDownload_ && fullDownload_->session == session && !fullDownload_->scope.context().Done()) {
        fullDownload_->query = query;
        if (!fullDownload_->saved.empty()) {
            AnnounceSavedLocked(lock, *fullDownload_);
        }
        return;
    }

    const auto download = std::make_shared<FullDownload>(session, CancelScope(session->context()), query, "");
    const SourceOwner& source = source_.sourceLocked(lock);
    // A refusal leaves `fullDownload_` alone, and the resilient buffering that was just switched
    // on stays on.
    if (const auto reason = ReasonNotToDownload(session->file(), source)) {
        downloadEventLocked(lock, *download, "failed", *reason);
        return;
    }
    // The scope already ends with the playback; this makes it end with `Close` as well.
    download->scope.EndWith(tasks_.context());
    fullDownload_ = download;
    downloadEventLocked(lock, *download, "started",
                        "Downloading full video to Downloads/Tovrel · continues while paused");
    // `keptOpen` is never read. It shares ownership of the source, so that the source lasts as
    // long as the task.
    tasks_.Spawn([this, download, keptOpen = source] { runFullDownload(download); });
}

void BufferModes::runFullDownload(const std::shared_ptr<FullDownload>& download) {
    const auto saved = saveFullDownload(*download);
    const MainLock lock = services_.Lock();
    // Cancellation is not a failure to report. The scope is checked too, because a canceled
    // transfer can surface as another kind of error.
    if (!saved && !saved.error().Is(ErrorKind::Canceled) && !download->scope.context().Done()) {
        downloadEventLocked(lock, *download, "failed", "Could not save the video: " + saved.error().text());
    }
    // A newer download may have taken the place, and the end of an older one must not clear it.
    if (fullDownload_ == download) {
        fullDownload_.reset();
    }
}

Result<void> BufferModes::saveFullDownload(FullDownload& download) {
    const Context& context = download.scope.context();
    const stream::File& file = download.session->file();
    const std::string folder = DownloadFolder(services_.home);
    TRY(MakeFolders(folder));
    TRY_ASSIGN(OpenFile temporary, OpenFile::CreateUnique(folder, ".tovrel-download-", ".part"));
    // Runs on every way out, and before `temporary` is destroyed, because it is declared after it.
    const Defer removeTemporary([&] { std::ignore = Remove(temporary.path()); });

    TimePoint reported = Clock::now();
    const auto onProgress = [&](std::int64_t bytes) {
        // Calls at 0.4, 1.1, 1.9 and 2.2 seconds send events at 1.1 and 2.2.
        if (Clock::now() - reported < kProgressInterval) {
            return;
        }
        reported = Clock::now();
        const MainLock lock = services_.Lock();
        // Checked under the lock, so that no progress follows once a mode change has canceled the
        // download.
        if (!context.Done()) {
            downloadEventLocked(lock, download, "progress", "Downloading full video", bytes);
        }
    };
    // `copy` is not read below, but it lives until the function returns, past the wait at the end.
    TRY_ASSIGN(const auto copy, services_.store.Download(context, file, temporary, onProgress));
    {
        // Under the lock, so that leaving the mode either prevents the file or finds it saved.
        const MainLock lock = services_.Lock();
        TRY(context.Check());
        TRY_ASSIGN(download.saved, publishDownload(temporary, folder, file.entry.name));
        AnnounceSavedLocked(lock, download);
    }
    // The saved copy serves the player for as long as this playback lasts.
    context.Wait();
    // The scope has ended here, yet the file is saved, so this counts as success.
    return {};
}

void BufferModes::downloadEventLocked(const MainLock&, const FullDownload& download, std::string_view state,
                                      std::string_view text, std::int64_t bytes) const {
    download.session->event("full-download", {{"query", download.query},
                                              {"state", state},
                                              {"text", text},
                                              {"path", download.saved},
                                              {"bytes", bytes},
                                              {"total", download.session->file().entry.size}});
}

void BufferModes::AnnounceSavedLocked(const MainLock& lock, const FullDownload& download) const {
    // The full size is passed as the byte count, so that `bytes` equals `total`.
    downloadEventLocked(lock, download, "saved", "Video saved · Show in Finder", download.session->file().entry.size);
}

}  // namespace tovrel::app
