/*
 * Maps the back end's event types to component methods, wires the components' signals to one
 * another, and takes the interface from start to quit. The constructor does all the wiring, so
 * `receive()` can hand out events before `start()` has run. `start()` makes the self-test harness
 * and the player and sends the first actions, in an order that depends on whether a launch target
 * or a self-test was given. The quit menu item, a closed window, an update restart and a resumed
 * quit all lead to `quit()`, which may put itself off. `finish()` does what is left once the event
 * loop has ended.
 */
#include "native/TovrelController.h"

#include <QCoreApplication>

#include "native/Action.h"
#include "native/Log.h"
#include "native/player/RemotePlayback.h"
#include "native/smoke/SmokeHarness.h"
#include "native/window/OpenTarget.h"
#include "native/window/TrustSheet.h"

namespace tovrel::native {

TovrelController::TovrelController() {
    routeEvents();
    connectComponents();
}

// Defined here because the header only forward-declares `SmokeHarness`, and the `unique_ptr` needs
// the complete type to delete it.
TovrelController::~TovrelController() = default;

// A type may be routed more than once, and its listeners then run in the order of these lines:
// `hosts` reaches `ui_.sources` before `ui_.browser`, and `transfer` reaches `ui_.statistics`
// before `ui_.playback`. Moving a line can therefore change which component sees an event first.
void TovrelController::routeEvents() {
    route("status", [this](const Event& event) { ui_.notices.showStatus(event.text("text")); });
    route("error", [this](const Event& event) { ui_.notices.error(event.text("text")); });
    route("trust", [this](const Event& event) { ui_.sheets.present(trustSheet(event)); });
    route("connected", [this](const Event& event) { ui_.window.setSourceLabel(event.text("label")); });

    route("equalizer", ui_.equalizer, &Equalizer::receiveEqualizer);
    route("upnp-devices", ui_.outputs, &Outputs::receiveDevices);
    // `kind` has to be a `QString` for `+` to join the parts; two plain literals could not be
    // added. The loop makes six routes, from `airplay-progress` to `upnp-error`, so both kinds
    // share the same three receivers.
    for (const QString kind : {"airplay", "upnp"}) {
        route(kind + "-progress", ui_.outputs, &Outputs::receiveProgress);
        route(kind + "-ready", ui_.outputs, &Outputs::receiveReady);
        route(kind + "-error", ui_.outputs, &Outputs::receiveError);
    }
    route("upnp-control-error", ui_.outputs, &Outputs::receiveControlError);
    for (const char* type : {"upnp-state", "upnp-playing", "upnp-failed", "upnp-replacement-failed"}) {
        route(type, ui_.outputs, &Outputs::receiveSpeakerEvent);
    }
    route("update", ui_.updatePanel, &UpdatePanel::receiveUpdate);

    route("hosts", ui_.sources, &Sources::receiveHosts);
    route("profile", ui_.sources, &Sources::receiveProfile);
    route("source-removed", ui_.sources, &Sources::receiveSourceRemoved);
    route("http-auth", ui_.sources, &Sources::receiveHttpAuth);

    route("preferences", ui_.statistics, &Statistics::receivePreferences);
    route("transfer", ui_.statistics, &Statistics::receiveTransfer);

    route("connected", ui_.browser, &Browser::receiveConnected);
    route("hosts", ui_.browser, &Browser::receiveHosts);
    route("loading", ui_.browser, &Browser::receiveLoading);
    route("listing", ui_.browser, &Browser::receiveListing);
    route("thumbnail", ui_.browser, &Browser::receiveThumbnail);

    route("seek-points", ui_.seekPanel, &SeekPanel::receiveSeekPoints);
    route("seek-point", ui_.seekPanel, &SeekPanel::receiveSeekPoint);
    route("scene-status", ui_.seekPanel, &SeekPanel::receiveSceneStatus);
    route("scene-seek", ui_.seekPanel, &SeekPanel::receiveSceneSeek);

    route("preferences", ui_.bufferModes, &BufferModes::receivePreferences);
    route("full-download", ui_.bufferModes, &BufferModes::receiveFullDownload);
    route("recording", ui_.recording, &Recording::receiveRecording);

    route("playlist", ui_.playlist, &Playlist::receivePlaylist);
    route("playlist-item", ui_.playlist, &Playlist::receivePlaylistItem);
    route("playlist-history", ui_.playlist, &Playlist::receivePlaylistHistory);
    route("playlist-opened", [this](const Event&) { ui_.playlist.showPlaylist(); });

    route("waveform", ui_.waveform, &WaveformStrip::receiveWaveform);

    route("preparing", ui_.playback, &Playback::receivePreparing);
    route("torrent-buffering", ui_.playback, &Playback::receiveTorrentBuffering);
    route("prepare-error", ui_.playback, &Playback::receivePrepareError);
    route("transfer", ui_.playback, &Playback::receiveTransfer);
    route("play", ui_.playback, &Playback::receivePlay);
    route("stop", [this](const Event&) { ui_.playback.receiveStop(); });
}

void TovrelController::connectComponents() {
    connect(&ui_.outputs, &Outputs::outputChanged, &ui_.waveform, &WaveformStrip::layoutWaveform);
    connect(&ui_.playback, &Playback::handedOver, &ui_.waveform, &WaveformStrip::layoutWaveform);
    connect(&ui_.playback, &Playback::status, &ui_.notices, &Notices::showStatus);
    connect(&ui_.playback, &Playback::error, &ui_.notices, &Notices::error);
    // The playlist names a file of its own that fails, and goes on.
    connect(&ui_.playback, &Playback::failed, this, [this](const QString& text) {
        if (!ui_.playlist.takeFailure(text)) {
            ui_.notices.error("Playback failed: " + text);
        }
    });
    // Queued, so the notice is raised from the event loop, after the code that emitted the failure
    // has returned.
    connect(&ui_.window.stage.video, &TovrelVideo::failed, &ui_.notices, &Notices::error, Qt::QueuedConnection);

    connect(&ui_.menu.focusSearch, &QAction::triggered, &ui_.browser, &Browser::focusSearch);
    connect(&ui_.menu.quit, &QAction::triggered, this, &TovrelController::quit);
    connect(&ui_.window, &MainWindow::closed, this, &TovrelController::quit);

    connect(&ui_.menu.showEqualizer, &QAction::triggered, &ui_.equalizer, &Equalizer::showEqualizer);
    connect(&ui_.playback, &Playback::fileLoaded, &ui_.equalizer, &Equalizer::requestEqualizer);
    connect(&ui_.playlist, &Playlist::activeTitleChanged, &ui_.waveform.waveform(), &TovrelWaveformView::setTitle);

    connect(&ui_.menu.checkForUpdates, &QAction::triggered, &ui_.updatePanel, &UpdatePanel::checkForUpdates);
    connect(&ui_.updatePanel, &UpdatePanel::restartRequested, this, &TovrelController::quit);
    // Queued, so that whoever else listens has seen the last export end before the quit goes on.
    connect(&ui_.recording, &Recording::quitResumed, this, &TovrelController::quit, Qt::QueuedConnection);
    // An update counts as healthy once the new version has shown that it can draw video, which on a slow start may
    // be many ticks after the first.
    connect(&ui_.playback, &Playback::ticked, this, [this] {
        // Runs on each tick. The flag is tested first, so after the one `update-started` the video
        // is no longer asked.
        if (!updateStartupAcknowledged_ && ui_.window.stage.video.rendering()) {
            updateStartupAcknowledged_ = true;
            TovrelSendAction("update-started");
        }
    });
}

void TovrelController::start(const LaunchOptions& launch) {
    // Made before the window shows, so that its hooks see everything from the start.
    smoke_ = std::make_unique<SmokeHarness>(ui_, launch);
    // A self-test's target takes the place of the launch target for the whole method: with both
    // set, `initial` holds `launch.smoke` and `launch.initial` is not opened.
    const bool smokeTarget = !launch.smoke.isEmpty();
    ui_.outputs.setTestReceiver(smokeTarget && smokeTrue("TOVREL_SMOKE_AIRPLAY"));
    const QString initial = smokeTarget ? launch.smoke : launch.initial;
    if (!smokeTarget) {
        // Compact only for a target that cannot be browsed. An empty target gives the full layout,
        // and a self-test leaves the layout as it is.
        ui_.layout.setCompact(!initial.isEmpty() && !TovrelIsBrowsableTarget(initial));
    }
    // A target given at launch is sent before the window shows: the window's first frame takes long to compose on a
    // software renderer, and the reply would wait for it. Showing the window makes the render context first.
    const bool launchTarget = !smokeTarget && !initial.isEmpty();
    if (!launchTarget) {
        ui_.window.bringToFront();
    }
    // The video gets the player only if it could be made. The rest of the start goes on either
    // way, so the back end still gets its `ready`.
    if (ui_.playback.createPlayer()) {
        ui_.window.stage.video.setPlayer(ui_.player);
    }
    if (smokeTrue("TOVREL_SMOKE_RECORDING")) {
        logLine("Recording smoke: player ready");
    }
    ui_.playback.startMetrics();
    // The back end gets one `ready` per launch. With `initialSent` it went out before the window
    // was built, and the target with it, which is also why the target is handled by a different
    // call below.
    if (!launch.initialSent) {
        TovrelSendAction("ready");
    }
    ui_.equalizer.requestEqualizer();
    if (smoke_->armed()) {
        smoke_->startScenarios();
    }

    if (launchTarget) {
        if (launch.initialSent) {
            ui_.opener.showExternalTarget(initial);
        } else {
            ui_.opener.openExternalTarget(initial);
        }
        return;
    }
    // Runs after `start()` has returned, so it holds copies of `launch` and `initial` and no
    // references to them.
    const auto open = [this, launch, initial, smokeTarget] {
        if (!OpensLaunchTarget(launch, ui_.opener.openSerial())) {
            return;
        }
        if (smokeTarget) {
            smoke_->openSmokeTarget(initial);
        } else {
            ui_.opener.openExternalTarget(initial);
        }
    };
    // Posted and not called, so it waits for the event loop. What the desktop hands over before
    // then can raise `openSerial()`, which the check inside reads at that later time. Qt drops the
    // call if the controller is gone by then.
    QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

void TovrelController::open(const QStringList& urls) {
    ui_.window.bringToFront();
    ui_.opener.openURLs(urls);
}

// Calls the listeners one after the other, in the order they were routed. A type without a route,
// or an event without a type, gives an empty range and is dropped silently.
void TovrelController::receive(const Event& event) {
    const auto [first, end] = routes_.equal_range(event.type());
    for (auto entry = first; entry != end; ++entry) {
        entry->second(event);
    }
}

// Can run more than once for one quit: when `deferQuit()` returns true nothing below it happens,
// and `quitResumed` later calls this method again from the top. The two steps before that check
// must therefore bear being repeated.
void TovrelController::quit() {
    ui_.equalizer.flushEqualizer();
    ui_.bufferModes.leaveUnfinishedDownload();
    if (ui_.recording.deferQuit()) {
        return;
    }
    // Null if `start()` has not run.
    if (smoke_) {
        smoke_->quitting();
    }
    // Must be sent before the exit below, as the event loop ends after it.
    if (ui_.updatePanel.updateRestart()) {
        TovrelSendAction("update-quit");
    }
    // Only asks the event loop to return, with code 0. The components are still alive afterwards,
    // and `finish()` relies on that.
    QCoreApplication::exit();
}

void TovrelController::finish() {
    if (RemotePlayback* output = ui_.playback.remoteOutput()) {
        output->stopReturningToLocal(false);
    }
    ui_.window.hide();
}

// Adds a listener and never replaces one, so routing the same method twice would call it twice for
// each event.
void TovrelController::route(const QString& type, std::function<void(const Event&)> listener) {
    routes_.emplace(type, std::move(listener));
}

}  // namespace tovrel::native
