/*
 * Sets up the data folder and the block store, then turns each JSON action into a call on one
 * component. Handle offers a decoded request to playlist_ and then to five routers until one takes
 * it. Work that may wait goes to actions_ or, for settings, to the strand settingsActions_, and
 * failures come back through events_. Tasks that open, browse or play carry a place or turn taken
 * while the action is handled, so their order is that of the actions and not of the threads. Close
 * cancels life_ and shuts the components down in a fixed order.
 */
#include "app/App.h"

#include "app/settings/Migration.h"
#include "base/FileSystem.h"
#include "base/JsonReader.h"
#include "base/Log.h"
#include "base/Number.h"
#include "base/Path.h"
#include "remote/Connect.h"
#include "remote/HTTPConfig.h"
#include "remote/HTTPFile.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr std::int64_t kBlockFolderLimit = 4 * kGiB;
constexpr auto kKeyringGrace = 2s;

}  // namespace

// Each step returns its error at once, so the constructor only ever gets a store that has started.
// Migration comes first because it yields the folder that the later steps fill.
Result<std::unique_ptr<App>> App::New(EventSink emit, const std::string& cacheFolder, const std::string& home,
                                      const std::string& ffmpeg, delivery::ListenFactory airplayListen) {
    TRY_ASSIGN(const std::string dataFolder, migrateOlvane(cacheFolder, home));
    for (const char* name : {"", "thumbnails", "seeks", "playlist"}) {
        TRY(MakeFolders(path::Join(dataFolder, name)));
    }
    TRY_ASSIGN(auto store, stream::Store::New(path::Join(dataFolder, "blocks"), kBlockFolderLimit));
    TRY(store->Start());
    return std::unique_ptr<App>(
        new App(std::move(emit), std::move(store), dataFolder, home, ffmpeg, std::move(airplayListen)));
}

// Members are built in the order the class declares them. The strings end up in services_, so
// later members must read home and cache from there and not from the parameters.
App::App(EventSink emit, std::unique_ptr<stream::Store> store, std::string dataFolder, std::string home,
         std::string ffmpeg, delivery::ListenFactory airplayListen)
    : events_(BindingPlaylist(std::move(emit))),
      store_(std::move(store)),
      ffmpeg_(std::move(ffmpeg)),
      services_{mu_, events_, *store_, ffmpeg_, load_, std::move(home), std::move(dataFolder)},
      torrents_(path::Join(services_.cache, "torrents")),
      airplay_(services_, playback_, life_.context(), std::move(airplayListen)) {
    // Pruning runs as a task, so that start-up does not wait for it.
    actions_.Spawn([this] { store_->Prune(); });
}

App::~App() {
    Close();
}

// The first router that returns true ends the search, and an action that none of them knows is
// dropped silently. Text that does not decode is logged in detail, while the interface gets a
// general message.
void App::Handle(std::string_view text) {
    const auto request = json::Decode<Request>(text);
    if (!request) {
        Log("UI command rejected: {}", request.error().text());
        events_.failure(Error("Could not process that action. Please try again"));
        return;
    }
    if (!life_.context().Done() && !playlist_.Route(*request)) {
        std::ignore = RoutePlayback(*request) || RouteBrowsing(*request) || RouteOpening(*request) ||
                      RouteSettings(*request) || RouteOutputs(*request);
    }
}

// A second call returns at once, so the destructor may follow an explicit Close.
void App::Close() {
    if (life_.context().Done()) {
        return;
    }
    equalizer_.closeEqualizer();
    // A torrent's start-up, which runs on its action's task, would take the end of `life_` for its failure. Stopped
    // first, it stays silent.
    playback_.stopLocked(services_.Lock());
    life_.Cancel();
    // Keyring work still running two seconds from here is cancelled, which keeps the wait for
    // settingsActions_ from lasting as long as a keyring that does not answer. Both objects are
    // locals because they must live through that wait.
    const CancelScope grace({}, kKeyringGrace);
    const Subscription giveUpOnKeyring = grace.context().OnDone([this] { keyring_.Cancel(); });
    opener_.Begin();  // supersedes the open in progress
    browser_.Close();
    // Tasks call into playback_, airplay_ and torrents_, so they have to end before those close.
    actions_.Wait();
    settingsActions_.Wait();
    playlist_.Close();
    bufferModes_.Close();
    recorder_.Close();
    airplay_.Close();
    speakers_.close();
    playback_.Close();
    store_->Close();
    torrents_.Close();
    source_.replaceSourceOwnerLocked(services_.Lock(), SourceOwner());
}

void App::OpenSource(std::shared_ptr<remote::FS> source, const std::string& folder) {
    if (const auto turn = opener_.Install(opener_.Begin(), SourceOwner(std::move(source)))) {
        browser_.browseDirectory(folder, *turn);
    }
}

/// Whoever starts a playback, its `play` event names the playlist item that it belongs to.
EventSink App::BindingPlaylist(EventSink emit) {
    // Made while events_ is being built, before playlist_ exists. It therefore only keeps `this`,
    // and no `play` event may be sent until the constructor is done.
    return [this, emit = std::move(emit)](const json::Value& event) {
        if (event["type"].Text() == "play") {
            emit(playlist_.Bind(*event.Get<json::Object>()));
        } else {
            emit(event);
        }
    };
}

// Playlist gets this function to open the source of an item. Torrents go through the same
// torrents_ that torrentOpener_ uses.
Result<std::shared_ptr<remote::FS>> App::OpenProfile(const Context& context, const remote::Config& profile) {
    if (IsHttpProfile(profile)) {
        return remote::OpenHTTP(context, profile);
    }
    if (profile.protocol == "torrent") {
        return torrents_.Open(context, profile.source);
    }
    return remote::Connect(context, path::Join(services_.home, ".tovrel_known_hosts"), profile);
}

bool App::RouteOpening(const Request& request) {
    const auto openTorrent = [this](const std::string& target) {
        // Begin runs in the capture, on the calling thread, and not in the task. If torrent A is
        // opened and then B, B holds the later turn even when its task starts first.
        actions_.Spawn([this, target, open = opener_.Begin()] { torrentOpener_.openTorrent(open, target); });
    };
    if (request.action == "connect" && request.config.protocol == "torrent") {
        openTorrent(request.config.source);
    } else if (request.action == "connect") {
        actions_.Spawn([this, request, place = opener_.Reserve()] { serverOpener_.connect(place, request.config); });
    } else if (request.action == "torrent" ||
               (request.action == "local" && TorrentOpener::IsTorrent(request.path) && !remote::IsHTTP(request.path))) {
        // An HTTP address sent as `local` skips this branch, even if IsTorrent accepts it, and
        // goes to openHTTP below. The `torrent` action takes its path without either test.
        openTorrent(request.path);
    } else if (request.action == "local" && remote::IsHTTP(request.path)) {
        actions_.Spawn(
            [this, request, place = opener_.Reserve()] { serverOpener_.openHTTP(place, {.source = request.path}); });
    } else if (request.action == "local") {
        actions_.Spawn(
            [this, request, place = opener_.Reserve()] { events_.failure(opener_.local(place, request.path)); });
    } else {
        // False lets Handle try the next router.
        return false;
    }
    return true;
}

bool App::RouteBrowsing(const Request& request) {
    const std::string& action = request.action;
    if (action == "visible") {
        browser_.setVisible(request.paths);
    } else if (action == "search") {
        browser_.search(request);
    } else if (action == "previews") {
        browser_.setPreviews(request.enabled);
    } else if (action == "browse") {
        actions_.Spawn([this, request, turn = browser_.NextTurn()] { browser_.browseDirectory(request.path, turn); });
    } else if (action == "refresh") {
        actions_.Spawn([this] { browser_.refresh(); });
    } else if (action == "download" || action == "move") {
        // The row is taken now, so that an open sent right after this action cannot take it away.
        if (auto row = browser_.find(request.path)) {
            // Both transfers share one signature, so a member pointer picks between them. If no
            // row has the path, nothing starts, yet the action counts as taken.
            const auto transfer = action == "download" ? &Transfers::download : &Transfers::move;
            actions_.Spawn([this, transfer, row = std::move(*row), request] {
                events_.failure((transfers_.*transfer)(actions_.context(), row, request.destination));
            });
        }
    } else {
        return false;
    }
    return true;
}

bool App::RoutePlayback(const Request& request) {
    const std::string& action = request.action;
    if (action == "metrics" || action == "seek-position") {
        playback_.report(request);
    } else if (action == "scene" || action == "waveform") {
        playback_.findPlace(request);
    } else if (action == "buffer-mode") {
        bufferModes_.setBufferMode(request);
    } else if (action == "record-start") {
        recorder_.startRecording(request);
    } else if (action == "record-stop") {
        recorder_.stopRecording(request);
    } else if (action == "record-cancel") {
        recorder_.cancelRecording(request.query);
    } else if (action == "play") {
        // Only `play` becomes a task here. The other actions call their component directly on the
        // thread of Handle.
        actions_.Spawn([this, request, turn = playback_.NextTurn()] { playback_.play(request.path, turn); });
    } else {
        return false;
    }
    return true;
}

bool App::RouteSettings(const Request& request) {
    // The action is copied into the strand together with its captures, since the request may be
    // gone by the time it runs.
    const auto post = [this](auto action) { settingsActions_.Post([this, action] { events_.failure(action()); }); };
    const std::string& action = request.action;
    if (action == "ready") {
        post([this] { return settings_.profile([this](bool preload) { browser_.setPreload(preload); }); });
    } else if (action == "preload") {
        post([this, request] {
            // The browser changes before the save, so the choice holds for this session even if
            // saving fails.
            browser_.setPreload(request.enabled);
            return settings_.savePreload(request.enabled);
        });
    } else if (action == "show-statistics") {
        post([this, request] { return settings_.saveStatistics(request.enabled); });
    } else if (action == "forget-source") {
        post([this, request] { return settings_.forgetSource(request.config); });
    } else if (action.starts_with("equalizer-")) {
        // Takes the whole prefix, so an unknown equalizer action ends here too and reaches no
        // later router.
        equalizer_.enqueueEqualizer(request);
    } else {
        return false;
    }
    return true;
}

bool App::RouteOutputs(const Request& request) {
    const std::string& action = request.action;
    if (action == "airplay-prepare") {
        // Preparing and stopping run as tasks, while commit and discard act on the calling thread.
        actions_.Spawn([this, request] { airplay_.prepare(request); });
    } else if (action == "airplay-commit") {
        airplay_.commit(request.query);
    } else if (action == "airplay-discard") {
        airplay_.discard(request.query);
    } else if (action == "airplay-stop") {
        actions_.Spawn([this, request] { airplay_.stop(request.query); });
    } else if (action.starts_with("upnp-")) {
        speakers_.handle(request);
    } else {
        return false;
    }
    return true;
}

}  // namespace tovrel::app
