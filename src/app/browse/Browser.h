#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Request.h"
#include "app/Turns.h"
#include "app/browse/AuxiliaryCaches.h"
#include "app/browse/BrowserMedia.h"
#include "app/browse/FilenameSearch.h"
#include "app/browse/Thumbnails.h"

namespace tovrel::app {

/// The folder that the sidebar shows, and the search in it. Each set of rows is a view: it begins with a `loading`
/// event and has a `generation`, by which the interface drops late replies.
///
/// Thread-safe through the main lock, under which it also emits, so that events leave in the order of the changes.
class Browser {
public:
    /// A row of the view, with the source that listed it.
    struct Row {
        SourceOwner source;
        remote::Entry entry;
    };

    /// How long one folder's listing may take.
    static constexpr Duration kBrowseLimit = 30s;

    explicit Browser(const Services& services, Duration browseLimit = kBrowseLimit);
    ~Browser() { Close(); }

    /// Stops all work, forgets the view and the listings, and browses `source` from now on.
    void replaceSourceLocked(const MainLock& lock, SourceOwner source);

    Turns::Turn NextTurn() { return turns_.Next(); }

    // These wait for the source or the disk: call them on a task.

    /// Returns once the folder is shown, its error is reported, or a newer browse has taken over.
    void browseDirectory(const std::string& path, Turns::Turn turn);
    void browseDirectory(const std::string& path) { browseDirectory(path, NextTurn()); }
    /// Lists the shown folder again, trusting no cache. A search in it is run again.
    void refresh();
    /// Forgets what is known of two folders after a file has moved from one to the other.
    void moved(const SourceOwner& source, const std::string& fromFolder, const std::string& toFolder);

    void search(const Request& request);
    void setVisible(std::vector<std::string> paths);
    void setPreload(bool enabled);
    void setPreviews(bool enabled);

    /// Holds back the thumbnails and preloads while a torrent's file starts, until released. A browse holds them back
    /// for as long as the start lasts.
    void suspendMediaLocked(const MainLock& lock, bool suspended) { media_.SetSuspendedLocked(lock, suspended); }
    bool mediaSuspendedLocked(const MainLock& lock) const { return media_.suspendedLocked(lock); }

    /// The shown row with that path, as the source or as the interface spells it.
    std::optional<Row> find(const std::string& path) const;
    std::vector<remote::Entry> entries() const;
    /// When the source gave the listing of the shown folder, in Unix nanoseconds; nothing when none is held.
    std::optional<std::int64_t> listedAt() const;
    /// The shown rows with their source and generation.
    BrowserMedia::View view() const;

    AuxiliaryCaches& auxiliaryCaches() { return auxiliaryCaches_; }

    /// Ends all work, waits for it and lets go of the source. Later calls do nothing.
    void Close();

private:
    /// What a search task knows. It may publish for as long as its context lives.
    struct SearchJob {
        Context context;
        /// Null before the first browse.
        std::shared_ptr<DirectoryCache> directories;
        SearchKey key;
        Rows folderEntries;
        /// The result of the same search, earlier.
        std::optional<Rows> remembered;
    };

    struct Progress {
        bool searching = false;
        int skipped = 0;
    };

    /// Takes over the lock, and releases it while it waits.
    void Browse(MainLock held, const std::string& path);
    void EnterFolderLocked(const MainLock& lock, const std::string& path);
    void ShowFolder(const Context& browse, const Rows& rows);
    void WarmSubfoldersLocked(const MainLock& lock);
    std::string SourcePathLocked(const MainLock& lock, const std::string& sent) const;

    void OpenDirectoriesLocked(const MainLock& lock, bool freshOnly);
    void CloseDirectoriesLocked(const MainLock& lock);
    void StopLocked(const MainLock& lock);

    void BeginViewLocked(const MainLock& lock, bool resetSearch);
    void EmitLoadingLocked(const MainLock& lock, std::optional<bool> resetSearch) const;
    void PublishLocked(const MainLock& lock, Rows rows, json::Value encoded, Progress progress);
    /// Does nothing once the view's context has ended.
    void Publish(const Context& view, const Rows& rows, Progress progress);

    void StartSearchLocked(const MainLock& lock);
    void RunSearch(const SearchJob& job);
    Result<Matches> FindMatches(const SearchJob& job);
    void FinishSearch(const SearchJob& job, const Rows& shown, Matches matches);

    const Services services_;
    const Duration browseLimit_;
    AuxiliaryCaches auxiliaryCaches_;
    const Thumbnails thumbnails_;
    bool closed_ = false;

    SourceOwner source_;
    std::shared_ptr<DirectoryCache> directories_;
    std::string path_;
    /// The whole folder, and the rows last published.
    Rows folderEntries_;
    Rows entries_;
    std::uint64_t generation_ = 0;
    Turns turns_;

    std::string searchText_;
    bool searchRecursive_ = false;
    std::uint64_t searchQuery_ = 0;
    LruCache<SearchKey, Rows> searchResults_;

    /// Lasts until the next browse; covers the listing and the walk that follows it.
    CancelScope browse_;
    /// Lasts until the next view.
    CancelScope view_;
    BrowserMedia media_;
    TaskGroup tasks_;
};

}  // namespace tovrel::app
