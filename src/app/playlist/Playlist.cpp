/*
 * Applies the user's actions to the one shared playlist and runs the jobs that read and write
 * playlist files. Route hands "playlist-" actions to Handle, offers a login to the player, and
 * treats other openings as leaving the playlist. Handle changes state_ directly and passes the
 * item to be played on to player_. Work on files goes through PostFileJob to the fileJobs_ strand,
 * so its outcome arrives later as events. departures_ joins the two sides: it tells a finished
 * Load whether something else has been opened since.
 */
#include "app/playlist/Playlist.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/core.h>

#include "app/playlist/M3u.h"
#include "app/playlist/PlaylistFile.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "remote/HTTPConfig.h"
#include "remote/Local.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kMostRecentPlaylists = 20;

// A target that is neither an absolute path nor HTTP is dropped without a report, so the result
// can be shorter than the input, or empty.
std::vector<PlaylistItem> ItemsOfTargets(const std::vector<std::string>& targets) {
    std::vector<PlaylistItem> items;
    for (const std::string& target : targets) {
        if (path::IsAbsolute(target) || remote::IsHTTP(target)) {
            items.push_back(PlaylistItem::From({.target = target}));
        }
    }
    return items;
}

// The result follows the order of `paths`, and a path listed twice gives two items. Paths that
// match no audio or video row are skipped.
std::vector<PlaylistItem> ItemsOfRows(const BrowserMedia::View& view, const std::vector<std::string>& paths) {
    std::unordered_map<std::string, const remote::Entry*> media;
    for (const remote::Entry& row : view.rows) {
        if (!row.dir && (row.video || row.audio)) {
            // The key is the path as valid UTF-8, which is what `paths` is matched against, while
            // the item is built from the row and keeps its original bytes. If two paths turn into
            // the same text, emplace keeps the first row. The pointers lead into `view`, which
            // must outlive the map.
            media.emplace(ToValidUtf8(row.path), &row);
        }
    }
    std::vector<PlaylistItem> items;
    for (const std::string& wanted : paths) {
        if (const auto found = media.find(wanted); found != media.end()) {
            items.push_back(PlaylistItem::From(view.source, *found->second));
        }
    }
    return items;
}

/// A URL or a magnet link may end in ".m3u" too.
bool IsPlaylistFile(const std::string& target) {
    return IsPlaylist(target) && !remote::IsHTTP(target) && !ToLower(TrimSpace(target)).starts_with("magnet:");
}

}  // namespace

// The members are built in the order the header declares them. state_ and resolver_ must stay
// ahead of player_ and inspector_, which keep using them; the inspector's workers start in its
// constructor and read state_ at once.
Playlist::Playlist(const Context& life, const Services& services, const PlaylistPlayer::Stage& stage,
                   PlaylistResolver::Connector connect)
    : services_(services),
      settings_(stage.settings),
      browser_(stage.browser),
      state_(life, services.events),
      resolver_(state_, stage.settings, std::move(connect)),
      player_(services, stage, state_, resolver_),
      inspector_(life, services, stage.browser.auxiliaryCaches(), state_, resolver_) {}

bool Playlist::Route(const Request& request) {
    const std::string& action = request.action;
    if (action.starts_with("playlist-")) {
        Handle(request);
        return true;
    }
    // This comes before Leave because a login that the active item waits for must not detach the
    // playlist or count as a departure.
    if (action == "connect" && player_.ContinueHTTPAuth(request.config)) {
        return true;
    }
    const bool opens = action == "local" || action == "play" || action == "connect" || action == "torrent";
    // The short circuit matters: Leave has side effects, so it must run for these four actions
    // only.
    return opens && Leave(request);
}

// An event without a session is returned unchanged, and nothing is bound.
json::Value Playlist::Bind(json::Object playEvent) {
    if (const json::Value* session = playEvent.Find("session")) {
        playEvent.Set("playlist_id", state_.Bind(session->Text()));
    }
    return playEvent;
}

// state_ closes last because the file jobs, the player and the inspector all use it. The file jobs
// are waited for first, since a Load that is still running may call player_.Play.
void Playlist::Close() {
    fileJobs_.Wait();
    player_.Wait();
    inspector_.Wait();
    state_.Close();
}

void Playlist::Handle(const Request& request) {
    const std::string_view action = TrimPrefix(request.action, "playlist-");
    if (action == "add") {
        state_.Add(ItemsOfTargets(request.paths), request.index);
    } else if (action == "new") {
        state_.Replace({});
    } else if (action == "play") {
        player_.Play(request.item);
    } else if (action == "next" && !request.text.empty()) {
        // The player could not play the active item.
        player_.Play(state_.Fail(state_.active(), request.text, request.session));
    } else if (action == "next") {
        player_.Play(state_.TakeNeighbour(request.direction, request.session));
    } else if (action == "remove") {
        state_.Remove(request.paths);
    } else if (action == "move") {
        state_.Move(request.paths, request.index);
    } else if (action == "save") {
        // The references are taken now and stored in the job, so the file gets the playlist as it
        // was when the save was asked for, even if it changes while the job waits.
        PostFileJob(std::bind_front(&Playlist::Save, this, request.path, state_.References()));
    } else if (action == "history-forget") {
        PostFileJob(std::bind_front(&Playlist::Forget, this, request.path));
    } else if (action == "browser-add" || action == "browser-new" || action == "browser-append-file") {
        HandleBrowserRows(request);
    }
}

void Playlist::HandleBrowserRows(const Request& request) {
    const BrowserMedia::View view = browser_.view();
    // A request made for an older listing is ignored: query 7 against generation 8 yields no
    // items. Query 0 skips this check.
    const bool current = request.query == 0 || request.query == view.generation;
    std::vector<PlaylistItem> items = current ? ItemsOfRows(view, request.paths) : std::vector<PlaylistItem>();
    // Returning here also keeps "browser-new" from replacing the playlist with an empty one.
    if (items.empty()) {
        return;
    }
    if (request.action == "playlist-browser-add") {
        state_.Add(std::move(items), request.index);
    } else if (request.action == "playlist-browser-new") {
        state_.Replace(std::move(items));
    } else {
        // The job carries only the references, so it does not hold the items' owners while it
        // waits.
        std::vector<PlaylistReference> entries;
        std::ranges::transform(items, std::back_inserter(entries), &PlaylistItem::reference);
        PostFileJob(std::bind_front(&Playlist::Append, this, request.destination, std::move(entries)));
    }
}

/// True when what is being opened is a playlist file.
bool Playlist::Leave(const Request& request) {
    // Detaching and counting come before any check, because opening a film leaves the playlist
    // just as opening a playlist file does.
    state_.Detach();
    // If a playlist is opened as departure 3 and a film as 4 before the list has been read, Load
    // finds 3 != 4 and does not start playback.
    const std::uint64_t departure = ++departures_;
    if (!IsPlaylistFile(request.path)) {
        return false;
    }
    std::string file = request.path;
    if (request.action == "play") {
        const auto row = browser_.find(file);
        // The job reads from the local disk, so the row must come from a local source. A folder
        // may be named "mix.m3u" as well, hence the check on dir.
        if (!row || row->entry.dir || !remote::IsLocal(*row->source.fs())) {
            return false;
        }
        file = row->entry.path;
    } else if (request.action != "local") {
        return false;
    }
    PostFileJob(std::bind_front(&Playlist::Load, this, file, departure));
    return true;
}

// An unreadable or empty file returns before Replace, so the current playlist stays. An outdated
// departure still replaces the items; it only skips playing.
Result<void> Playlist::Load(const std::string& file, std::uint64_t departure) {
    TRY_ASSIGN(auto entries, LoadPlaylistFile(file));
    RememberFile(file);
    std::vector<PlaylistItem> items;
    for (PlaylistReference& entry : entries) {
        items.push_back(PlaylistItem::From(std::move(entry)));
    }
    const std::string first = state_.Replace(std::move(items));
    services_.events.event("playlist-opened");
    // What the user has opened in the meantime plays on.
    if (departure == departures_) {
        player_.Play(first);
    }
    return {};
}

Result<void> Playlist::Save(const std::string& file, const std::vector<PlaylistReference>& entries) {
    TRY(SavePlaylistFile(file, entries));
    services_.events.status("Playlist saved · " + file);
    // Reached only after the write succeeded, so a failed save does not enter the history.
    RememberFile(file);
    services_.events.event("playlist-saved", {{"path", file}});
    return {};
}

Result<void> Playlist::Append(const std::string& file, const std::vector<PlaylistReference>& entries) {
    // The resolved path goes into the history and the event, so a link and its file count as one
    // playlist.
    TRY_ASSIGN(const std::string resolved, AppendPlaylistFile(file, entries));
    services_.events.status(fmt::format("Added {} items to {}", entries.size(), path::Base(resolved)));
    RememberFile(resolved);
    services_.events.event("playlist-appended", {{"path", resolved}, {"count", entries.size()}});
    return {};
}

Result<void> Playlist::Forget(const std::string& file) {
    TRY(CheckPlaylistPath(file));
    // The path is compared as cleaned text, without resolving links, so it should be given as the
    // history holds it.
    return settings_.updateRecentPlaylists(
        [&](std::vector<std::string>& recent) { std::erase(recent, path::Clean(file)); });
}

Result<void> Playlist::AddToHistory(const std::string& file) {
    TRY(CheckPlaylistPath(file));
    const std::string cleaned = path::Clean(file);
    // A path that cannot be resolved is still remembered, in its cleaned form.
    const std::string resolved = RealPath(cleaned).value_or(cleaned);
    return settings_.updateRecentPlaylists([&](std::vector<std::string>& recent) {
        // Erasing first keeps one entry per file: opening c in the history a, b, c gives c, a, b.
        std::erase(recent, resolved);
        recent.insert(recent.begin(), resolved);
        // The minimum keeps resize from padding a short list with empty strings: 3 entries stay 3,
        // while 21 become 20 and lose the oldest.
        recent.resize(std::min(recent.size(), kMostRecentPlaylists));
    });
}

// A history failure becomes a status message only, so the load or save before it still counts as
// done.
void Playlist::RememberFile(const std::string& file) {
    if (const auto added = AddToHistory(file); !added) {
        services_.events.status("Could not update recent playlists: " + added.error().text());
    }
}

void Playlist::PostFileJob(std::function<Result<void>()> job) {
    // The job holds `this`, which is why Close waits for the strand.
    fileJobs_.Post([this, job = std::move(job)] { services_.events.failure(job()); });
}

}  // namespace tovrel::app
