/*
 * Drives the waveform view from playback events and turns the view's gestures into seeks and
 * requests for peaks. Once a file has loaded, its track list decides the audio-only flag, which
 * governs visibility and whether ticks ask for peaks. A request carries the playback session and a
 * position; the answer comes back separately through receiveWaveform, which drops events the
 * current playback does not own. Refreshes pass the position, duration and speed on to the view.
 */
#include "native/waveform/WaveformStrip.h"

#include "native/Action.h"
#include "native/outputs/TovrelRemoteOutput.h"
#include "native/player/Playback.h"
#include "native/player/Player.h"
#include "native/player/RemotePlayback.h"
#include "native/speed/SpeedControl.h"
#include "native/window/OverlayChrome.h"
#include "native/window/Stage.h"

namespace tovrel::native {
namespace {

constexpr char kTrackList[] = "track-list";

}  // namespace

// Only selected tracks count. A selected audio track beside a selected cover picture leaves audio
// true and video false, so the result is true; with no selected audio track it is false, whatever
// else the list holds.
bool isAudioOnly(const QVariant& trackList) {
    if (trackList.typeId() != QMetaType::QVariantList) {
        return false;
    }
    bool audio = false;
    bool video = false;
    for (const QVariant& entry : trackList.toList()) {
        const QVariantMap track = entry.toMap();
        if (!track.value("selected").toBool()) {
            continue;
        }
        const QString type = track.value("type").toString();
        audio = audio || type == "audio";
        video = video || (type == "video" && !track.value("albumart").toBool());
    }
    return audio && !video;
}

WaveformStrip::WaveformStrip(Stage& stage, Player& player, Playback& playback, OverlayChrome& chrome,
                             const SpeedControl& speed)
    : stage_(stage), player_(player), playback_(playback), speed_(speed) {
    player_.keep(kTrackList);
    view_.hide();
    stage.addCover(view_);
    // The chrome is captured by reference, so it must outlive any seek the view can report.
    view_.seek = [this, &chrome](double time) {
        playback_.seekTo(time);
        chrome.showTimeSeekControls();
    };
    // A drag that seeks only on release keeps the place it shows, however long the user holds it there.
    playback_.holdPendingSeekWhile(
        [this] { return !view_.isHidden() && view_.deferSeekUntilRelease() && view_.dragging(); });
    view_.previewSeek = [this](double time) {
        playback_.previewSeek(time);
        requestWaveform(time);
    };

    connect(&playback, &Playback::fileLoaded, this, &WaveformStrip::detectAudioPlayback);
    connect(&playback, &Playback::refreshed, this, &WaveformStrip::updatePlaylistPlayback);
    connect(&playback, &Playback::ticked, this, [this] {
        if (playback_.audioOnly() && playback_.loaded()) {
            requestWaveform(playback_.shownPosition());
        }
    });
    // Without this reset the previous file's peaks would stay under the new title until an answer
    // arrives.
    connect(&playback, &Playback::starting, this, [this](const Event& event) {
        view_.setPeaks({}, 0, 0);
        view_.setTitle(event.text("name"));
        layoutWaveform();
    });
    connect(&playback, &Playback::stopped, this, [this] {
        view_.updatePosition(0, 0, false);
        layoutWaveform();
    });
}

void WaveformStrip::receiveWaveform(const Event& event) {
    if (!playback_.owns(event)) {
        return;
    }
    // Malformed Base64 makes the result test false, and the view then gets empty peaks instead of
    // a partly decoded array.
    const auto decoded =
        QByteArray::fromBase64Encoding(event.text("peaks").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    view_.setPeaks(decoded ? *decoded : QByteArray(), event.number("start"), event.number("rate"));
    if (event.has("duration")) {
        playback_.setChainLength(event.number("duration"));
    }
}

void WaveformStrip::layoutWaveform() {
    view_.setVisible(playback_.audioOnly());
    // A network speaker cannot follow a stream of seeks.
    const auto* output = dynamic_cast<const TovrelRemoteOutput*>(playback_.remoteOutput());
    // The cast yields null both without a remote output and for one of another type, and either
    // way deferring is off.
    view_.setDeferSeekUntilRelease(playback_.usingAirPlay() && output && output->kind() == "upnp");
}

void WaveformStrip::detectAudioPlayback() {
    // The layout and the request below both read this flag, so it has to be set first.
    playback_.setAudioOnly(isAudioOnly(player_.current(kTrackList)));
    layoutWaveform();
    if (playback_.audioOnly()) {
        requestWaveform(0);
    }
}

void WaveformStrip::updatePlaylistPlayback() {
    view_.setPlaybackSpeed(playback_.usingAirPlay() ? 1 : speed_.playbackSpeed());
    // A paused or ended file counts as still. A remote output waiting for its buffer is not
    // paused, yet the view must not run ahead of it, hence the second condition.
    const bool still = !playback_.audioOnly() || !playback_.loaded() || playback_.paused() || playback_.ended();
    const bool waiting = playback_.remoteOutput() && playback_.remoteOutput()->waitingForBuffer();
    view_.updatePosition(playback_.shownPosition(), playback_.duration(), !still && !waiting);
}

void WaveformStrip::requestWaveform(double position) {
    TovrelSendAction("waveform", {{"session", playback_.playbackSession()}, {"position", position}});
}

}  // namespace tovrel::native
