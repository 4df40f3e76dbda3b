/*
 * Lists a folder of the current source, publishes its rows and then walks its subfolders. A browse
 * runs on the caller's task: it enters the folder under the main lock, lets go while the cache
 * fetches, and locks again to publish. Stopping work cancels its context under that lock, so late
 * results find their context done and are dropped. Sources and caches that may be slow to destroy
 * are handed to tasks.
 */
#include "app/browse/Browser.h"

#include <functional>
#include <utility>

#include <fmt/core.h>

#include "app/browse/PlaybackGate.h"
#include "app/browse/Preloads.h"
#include "app/browse/Walk.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "remote/HTTPFile.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kMostWarmedFolders = 256;
constexpr std::size_t kMostSearchResults = 64;
constexpr std::size_t kSearchResultBudget = 8 * kMiB;

/// Such a source learnt its one entry when it was opened, so no stored listing can know better.
bool IsSingleHttpFile(const remote::FS& source) {
    return dynamic_cast<const remote::HTTPFile*>(&source) != nullptr;
}

}  // namespace

// media_ calls into thumbnails_, which is given auxiliaryCaches_, so the members must stay
// declared in that order: built after, and destroyed before, what they use.
Browser::Browser(const Services& services, Duration browseLimit)
    : services_(services),
      browseLimit_(browseLimit),
      auxiliaryCaches_(services.cache),
      thumbnails_(services, auxiliaryCaches_),
      searchResults_(kMostSearchResults, kSearchResultBudget),
      media_(services, std::bind_front(&Thumbnails::Work, &thumbnails_), std::bind_front(Preload, services)) {
    auxiliaryCaches_.pruneAux();
}

void Browser::replaceSourceLocked(const MainLock& lock, SourceOwner source) {
    turns_.TakeLocked(lock, NextTurn());  // a browse that is still on its way was meant for the previous source
    StopLocked(lock);
    CloseDirectoriesLocked(lock);
    path_.clear();
    searchText_.clear();
    searchResults_.Clear();
    folderEntries_ = {};
    entries_ = {};
    media_.SetVisibleLocked(lock, {});
    // After Close the new source is not adopted. Either way, `source` now holds the one to let go
    // of.
    if (!closed_) {
        std::swap(source_, source);
    }
    tasks_.Spawn([unwanted = std::move(source)] {});
}

void Browser::browseDirectory(const std::string& path, Turns::Turn turn) {
    MainLock lock = services_.Lock();
    // With turn 5 already taken, turn 4 is dropped, while 5 itself or 6 goes ahead. Without a
    // source no turn is used up.
    if (source_ && turns_.TakeLocked(lock, turn)) {
        const std::string folder = SourcePathLocked(lock, path);
        Browse(std::move(lock), folder);
    }
}

void Browser::refresh() {
    MainLock lock = services_.Lock();
    if (directories_) {
        CloseDirectoriesLocked(lock);
        // Opened here so that EnterFolderLocked finds a cache in place and does not open an
        // ordinary one.
        OpenDirectoriesLocked(lock, /*freshOnly=*/true);
        // A copy, because Browse still reads its argument after releasing the lock, when another
        // browse may change path_.
        const std::string folder = path_;
        Browse(std::move(lock), folder);
    }
}

void Browser::moved(const SourceOwner& source, const std::string& fromFolder, const std::string& toFolder) {
    // Done even if the source is no longer the current one, since its stored listings would be
    // found when it is opened again.
    for (const std::string& folder : {fromFolder, toFolder}) {
        std::ignore = Remove(DirectoryFilename(services_.cache, *source.fs(), folder));
    }
    {
        const MainLock lock = services_.Lock();
        if (source != source_) {
            return;
        }
        searchResults_.Clear();
    }
    // Called after the lock is gone, as refresh takes the same mutex.
    refresh();
}

void Browser::setVisible(std::vector<std::string> paths) {
    media_.SetVisibleLocked(services_.Lock(), std::move(paths));
}

void Browser::setPreload(bool enabled) {
    media_.SetEnabledLocked(services_.Lock(), BrowserMedia::Kind::Preloads, enabled);
}

void Browser::setPreviews(bool enabled) {
    media_.SetEnabledLocked(services_.Lock(), BrowserMedia::Kind::Thumbnails, enabled);
}

std::optional<Browser::Row> Browser::find(const std::string& path) const {
    const MainLock lock = services_.Lock();
    const remote::Entry* entry = entries_.Find(path);
    return entry ? std::optional(Row{source_, *entry}) : std::nullopt;
}

std::vector<remote::Entry> Browser::entries() const {
    return view().rows.entries();
}

std::optional<std::int64_t> Browser::listedAt() const {
    std::shared_ptr<DirectoryCache> directories;
    std::string folder;
    {
        const MainLock lock = services_.Lock();
        // The copied pointer keeps the cache alive for the lookup below, even if the source is
        // replaced meanwhile.
        directories = directories_;
        folder = path_;
    }
    const auto listing = directories ? directories->Cached(folder) : std::nullopt;
    return listing ? std::optional(listing->updated) : std::nullopt;
}

BrowserMedia::View Browser::view() const {
    const MainLock lock = services_.Lock();
    return {.source = source_, .generation = generation_, .rows = entries_};
}

void Browser::Close() {
    {
        const MainLock lock = services_.Lock();
        // Must come before closed_ is set, or the old source would stay in source_.
        replaceSourceLocked(lock, {});
        closed_ = true;
    }
    // Waits without the lock, which a running task may need in order to finish.
    tasks_.Wait();
    media_.Wait();
}

void Browser::Browse(MainLock held, const std::string& path) {
    // Declared before the lock: this may become the last reference to the cache, and so to the source.
    std::shared_ptr<DirectoryCache> directories;
    MainLock lock = std::move(held);
    EnterFolderLocked(lock, path);
    directories = directories_;
    const Context browse = browse_.context();
    lock.unlock();

    const CancelScope limit(browse, browseLimit_);
    const std::int64_t oldest = DirectoryCache::Ago(DirectoryCache::kLifetime);
    // An outdated listing fills the view while the source is asked, and is replaced when the
    // answer comes. One that is recent enough is left to GetSince, so that it is not published
    // twice.
    if (const auto known = directories->Cached(path); known && known->updated < oldest) {
        ShowFolder(browse, known->rows);
    }
    const auto rows = directories->GetSince(limit.context(), path, DirectoryCache::Urgency::Foreground, oldest);
    if (rows) {
        ShowFolder(browse, *rows);
    }

    lock.lock();
    // A newer browse, a new source or Close has taken over, so neither an error nor a status may
    // be sent.
    if (browse.Done()) {
        return;
    }
    if (!rows) {
        // A server that keeps the listing coming, but too slowly, or never sends it.
        const bool late = rows.error().Is(ErrorKind::DeadlineExceeded) && limit.context().Done();
        services_.events.failure(late ? Error("The server took too long to list this folder") : rows.error());
        services_.events.status("Could not refresh folder");
        return;
    }
    services_.events.status(fmt::format("{} items · {}", rows->size(), path));
    WarmSubfoldersLocked(lock);
    auxiliaryCaches_.pruneAux();
}

void Browser::EnterFolderLocked(const MainLock& lock, const std::string& path) {
    StopLocked(lock);
    // Compared before path_ changes. A refresh of the same folder keeps the search text, the rows
    // and the visible paths.
    const bool anotherFolder = path != path_;
    if (anotherFolder) {
        path_ = path;
        searchText_.clear();
        folderEntries_ = {};
        media_.SetVisibleLocked(lock, {});
        media_.DelayLocked(lock, {});
    }
    // Needs a source: browseDirectory has checked for one, and refresh arrives with the cache
    // already open.
    if (!directories_) {
        OpenDirectoriesLocked(lock, IsSingleHttpFile(*source_.fs()));
    }
    media_.SetSuspendedLocked(lock, services_.load.preparing);
    // StopLocked cancelled the former scope; the listing and the walk need a live one.
    browse_ = CancelScope();
    EmitLoadingLocked(lock, anotherFolder);
}

void Browser::ShowFolder(const Context& browse, const Rows& rows) {
    // Encoded before locking, so that a long folder does not hold up the main lock.
    json::Value encoded = rows.entries();
    const MainLock lock = services_.Lock();
    if (browse.Done()) {
        return;
    }
    folderEntries_ = rows;
    // Each showing is a view of its own. From generation 7 and without a search, entering the
    // folder gives 8, an outdated listing 9 and the fresh one 10.
    BeginViewLocked(lock, /*resetSearch=*/false);
    if (searchText_.empty()) {
        PublishLocked(lock, rows, std::move(encoded), {});
    } else {
        // The rows are not published as they are while a search is active; the search runs again
        // over the new ones.
        StartSearchLocked(lock);
    }
}

void Browser::WarmSubfoldersLocked(const MainLock&) {
    WalkOptions options{
        .oldest = DirectoryCache::Ago(DirectoryCache::kLifetime),
        .limit = kMostWarmedFolders,
        .gate = [this](const Context& context) { return WaitForBuffer(context, services_.load); },
    };
    // The browse's context ends the walk at the next browse. The task has its own reference to the
    // cache, and `this`, which the gate uses, stays valid because Close waits for the tasks.
    tasks_.Spawn([context = browse_.context(), directories = directories_, folder = path_, rows = folderEntries_,
                  options = std::move(options)] { Walk(context, *directories, folder, rows, options); });
}

// The interface goes down through a row, and up by shortening the current path.
std::string Browser::SourcePathLocked(const MainLock&, const std::string& sent) const {
    if (const remote::Entry* row = entries_.Find(sent)) {
        return row->path;
    }
    // From /a/b/c this tries /a/b/c, /a/b and /a. The root is its own parent, which ends the loop,
    // so "/" is returned as it was sent.
    for (std::string folder = path_; folder != path::Dir(folder); folder = path::Dir(folder)) {
        if (NamesPath(sent, folder)) {
            return folder;
        }
    }
    return sent;
}

void Browser::OpenDirectoriesLocked(const MainLock&, bool freshOnly) {
    DirectoryCache::Options options{
        .root = services_.cache,
        .freshOnly = freshOnly,
        .written = [this] { auxiliaryCaches_.cacheWritten(); },
    };
    directories_ = std::make_shared<DirectoryCache>(source_, std::move(options));
}

void Browser::CloseDirectoriesLocked(const MainLock&) {
    if (directories_) {
        directories_->Close();
        // Destroying it waits for its fetches.
        tasks_.Spawn([closed = std::exchange(directories_, nullptr)] {});
    }
}

// Leaves both scopes cancelled until EnterFolderLocked and BeginViewLocked put new ones in place.
void Browser::StopLocked(const MainLock& lock) {
    ++generation_;
    browse_.Cancel();
    view_.Cancel();
    media_.CancelLocked(lock);
}

// Leaves browse_ alone, because ShowFolder calls this in the middle of a browse that has to go on.
void Browser::BeginViewLocked(const MainLock& lock, bool resetSearch) {
    ++generation_;
    view_ = CancelScope();
    media_.CancelLocked(lock);
    EmitLoadingLocked(lock, resetSearch);
}

void Browser::EmitLoadingLocked(const MainLock&, std::optional<bool> resetSearch) const {
    json::Object fields{{"path", path_}, {"generation", generation_}, {"query", searchQuery_}};
    if (resetSearch) {
        fields.Set("reset_search", *resetSearch);
    }
    services_.events.event("loading", std::move(fields));
}

// `encoded` must be the JSON form of `rows`; callers prepare it before they lock.
void Browser::PublishLocked(const MainLock& lock, Rows rows, json::Value encoded, Progress progress) {
    entries_ = std::move(rows);
    json::Object fields{
        {"path", path_},
        {"generation", generation_},
        {"query", searchQuery_},
        {"searching", progress.searching},
        {"skipped", progress.skipped},
        {"filtered", !searchText_.empty()},
    };
    fields.Set("entries", std::move(encoded));
    services_.events.event("listing", std::move(fields));
    // Comes after the event, so that the interface has the rows before media work on them begins.
    media_.ShowLocked(lock, {.source = source_, .generation = generation_, .rows = entries_});
}

void Browser::Publish(const Context& view, const Rows& rows, Progress progress) {
    json::Value encoded = rows.entries();
    const MainLock lock = services_.Lock();
    // Tested under the lock, under which views are also cancelled, so the view cannot end between
    // the test and the event.
    if (!view.Done()) {
        PublishLocked(lock, rows, std::move(encoded), progress);
    }
}

}  // namespace tovrel::app
