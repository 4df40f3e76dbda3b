/*
 * Shares one opened `HTTPFile` among all readers of the same version of a file. `mediaFile` finds
 * or starts an opening in `media_` and waits for its outcome, while the opening itself runs in
 * `openings_` and so does not depend on the caller that started it. `mutex_` guards the map and
 * the state of each opening. A success stays in the map for later readers.
 */
#include "remote/filebrowser/FileBrowserDownloads.h"

namespace tovrel::remote {

namespace {

constexpr std::string_view kChanged = "The File Browser video changed; refresh the folder and reopen it";

}  // namespace

Result<std::shared_ptr<HTTPFile>> FileBrowserDownloads::mediaFile(const Context& context, const Entry& entry) {
    TRY(api_.context().Check());
    if (!api_.claims().download) {
        return Fail(httpSourceError("Your File Browser account does not have download/playback permission"));
    }
    // Size and time are part of the key, so a file that is listed anew after a change gets an
    // opening of its own.
    const Version version{entry.path, entry.size, entry.modified};
    std::unique_lock lock(mutex_);
    std::shared_ptr<fbMedia>& stored = media_[version];
    if (!stored) {
        stored.reset(new fbMedia{CancelScope(openings_.context())});
        openings_.Spawn([this, entry, version, media = stored] {
            auto file = Open(media->opening.context(), entry);
            std::lock_guard finishing(mutex_);
            if (!file) {
                ForgetLocked(version, media);
            }
            media->outcome = std::move(file);
            changed_.NotifyAll();
        });
    }

    // A copy, because the wait releases the lock and the entry behind `stored` may then be erased.
    const std::shared_ptr<fbMedia> media = stored;
    ++media->waiters;
    const auto waited = changed_.Wait(context, lock, [&] { return media->outcome.has_value(); });
    // The last waiter to leave an unfinished opening cancels it and removes it, so the next caller
    // starts afresh.
    if (--media->waiters == 0 && !media->outcome) {
        media->opening.Cancel();
        ForgetLocked(version, media);
    }
    TRY(waited);
    return *media->outcome;
}

Result<std::shared_ptr<HTTPFile>> FileBrowserDownloads::Open(const Context& context, const Entry& entry) {
    const Config config{.source = api_.endpoint("raw", entry.path, {{"inline", "true"}}).ToString()};
    const auto send = std::bind_front(&FileBrowserApi::Do, &api_);
    TRY_ASSIGN(auto file, HTTPFile::Open(context, config,
                                         {.send = send, .allowHTML = true, .changedText = std::string(kChanged)}));
    // The listing gives a link its target's time and the download the link's own, so only the size tells them
    // apart. From here on, the download's own validators guard every read.
    if (entry.size != file->entry().size) {
        return Fail(httpSourceError(std::string(kChanged)));
    }
    return file;
}

void FileBrowserDownloads::ForgetLocked(const Version& version, const std::shared_ptr<fbMedia>& media) {
    // The pointer is compared as well: an abandoned opening that ends late must not remove its
    // successor under the same key.
    if (const auto stored = media_.find(version); stored != media_.end() && stored->second == media) {
        media_.erase(stored);
    }
}

}  // namespace tovrel::remote
