// The browser's side of a filename search: what is shown when. The matching itself is in FilenameSearch.cpp.

#include "app/browse/Browser.h"

namespace tovrel::app {

namespace {

/// Thumbnails and preloads wait this long after each keystroke.
constexpr Duration kTypingPause = 450ms;
/// How old a listing may be for a search.
constexpr Duration kSearchLifetime = 30s;

}  // namespace

void Browser::search(const Request& request) {
    const MainLock lock = services_.Lock();
    if (closed_ || request.query < searchQuery_) {
        return;
    }
    searchQuery_ = request.query;
    const bool inShownFolder = request.path.empty() || NamesPath(request.path, path_);
    if (inShownFolder) {
        searchText_ = request.text;
        searchRecursive_ = request.recursive;
        media_.DelayLocked(lock, Clock::now() + kTypingPause);
    } else {
        searchText_.clear();
    }

    BeginViewLocked(lock, /*resetSearch=*/!inShownFolder);
    if (searchText_.empty()) {
        tasks_.Spawn([this, view = view_.context(), rows = folderEntries_] { Publish(view, rows, {}); });
    } else {
        StartSearchLocked(lock);
    }
}

void Browser::StartSearchLocked(const MainLock&) {
    SearchJob job{
        .context = view_.context(),
        .directories = directories_,
        .key = FilenameSearchKey(path_, searchText_, searchRecursive_),
        .folderEntries = folderEntries_,
    };
    if (const Rows* remembered = searchResults_.Find(job.key)) {
        job.remembered = *remembered;
    }
    tasks_.Spawn([this, job = std::move(job)] { RunSearch(job); });
}

void Browser::RunSearch(const SearchJob& job) {
    // The first rows come from memory; fresh listings only refine them.
    const Rows shown = job.remembered ? *job.remembered : Rows(FilterEntries(job.folderEntries, job.key.text));
    Publish(job.context, shown, {.searching = true});

    auto matches = FindMatches(job);
    FinishSearch(job, shown, matches ? std::move(*matches) : Matches{.entries = shown.entries(), .skipped = 1});
}

Result<Matches> Browser::FindMatches(const SearchJob& job) {
    if (!job.directories) {
        return Matches{.entries = FilterEntries(job.folderEntries, job.key.text)};
    }
    const std::int64_t oldest = DirectoryCache::Ago(kSearchLifetime);
    TRY_ASSIGN(const Rows rows,
               job.directories->GetSince(job.context, job.key.folder, DirectoryCache::Urgency::Background, oldest));
    if (const MainLock lock = services_.Lock(); !job.context.Done()) {
        folderEntries_ = rows;
    }

    Matches matches{.entries = FilterEntries(rows, job.key.text)};
    if (!job.key.recursive) {
        return matches;
    }
    const auto progress = [&](const Matches& sofar) {
        // A remembered result is fuller than a partial one.
        if (!job.remembered) {
            Publish(job.context, Rows(sofar.entries), {.searching = true, .skipped = sofar.skipped});
        }
    };
    return SearchDescendants(job.context, *job.directories, job.key, rows, oldest, std::move(matches), progress);
}

void Browser::FinishSearch(const SearchJob& job, const Rows& shown, Matches matches) {
    Reconciled reconciled = ReconcileSearchResults(shown, std::move(matches.entries));
    const Rows rows(std::move(reconciled.rows));
    const std::size_t cost = job.key.folder.size() + job.key.text.size() + rows.Cost();
    json::Value encoded = rows.entries();

    const MainLock lock = services_.Lock();
    if (job.context.Done()) {
        return;
    }
    if (matches.skipped == 0) {
        searchResults_.Put(job.key, rows, cost);
    }
    if (reconciled.changed) {
        // Within one generation the interface expects rows only to be added.
        media_.CancelLocked(lock);
        ++generation_;
        EmitLoadingLocked(lock, std::nullopt);
    }
    PublishLocked(lock, rows, std::move(encoded), {.skipped = matches.skipped});
}

}  // namespace tovrel::app
