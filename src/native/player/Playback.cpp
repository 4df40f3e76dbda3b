#include "native/player/Playback.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>

#include "native/Action.h"
#include "native/Log.h"
#include "native/player/RemotePlayback.h"
#include "native/player/TimeText.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kMetricsInterval = 500ms;
constexpr auto kLongestPendingSeek = 2s;
/// Shorter than a status shows.
constexpr std::chrono::milliseconds kStallReminder = 3s;
/// A seek has arrived once the position is this close to its target.
constexpr double kSeekArrivalSeconds = 0.5;
/// A seek to the very end would show no frame.
constexpr double kEndMarginSeconds = 0.05;
/// An end that comes sooner than this before the file's duration is that of a server's answer, not of the film.
constexpr double kCutMarginSeconds = 2;
/// What a player may leave unread at the end of a file, such as tags after the last frame of a song.
constexpr long long kTrailerBytes = 64 * 1024;

/// Only frames flagged as interlaced are deinterlaced, one picture for each field; progressive ones pass unchanged.
constexpr char kDeinterlacer[] = "@deinterlace:lavfi=[bwdif=mode=send_field:deint=interlaced]";
/// How much later than the file's start its first picture may come before the time before it is kept.
constexpr double kLatePictureSeconds = 0.5;
/// How far into the picture playback may have come, after a seek to before it, when the pad is taken off.
constexpr double kPadReach = 1;
/// Repeats the first picture of a film back to the file's start, at the film's own rate.
constexpr char kPicturePadLabel[] = "@pad";
constexpr char kPicturePad[] = "@pad:lavfi=[fps=fps=source_fps:start_time=%1]";

const QString kStalledText = "The source stopped answering; waiting for it to send more";
const QString kCutText = "The source stopped answering; press play to go on from here";
const QString kEarlyEndText = "The file ends before its stated length of %1: the rest of it is missing";
const QString kPeersStalledText = "Waiting for peers: none is sending what comes next";
const QString kPeersCountedText = "Waiting for peers: none of %1 connected is sending what comes next";
const QString kNoPeerText = "Waiting for peers: none is connected";
const QString kPeersCutText = "No peer is sending; press play to go on from here";

}  // namespace

Playback::Playback(Player& player, std::chrono::milliseconds stallNotice) : player_(player), stallNotice_(stallNotice) {
    metricsTimer_.setTimerType(Qt::PreciseTimer);
    connect(&metricsTimer_, &QTimer::timeout, this, &Playback::metrics);
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        emit status(!torrent_      ? kStalledText
                    : !peers_      ? kPeersStalledText
                    : *peers_ == 0 ? kNoPeerText
                                   : kPeersCountedText.arg(*peers_));
        // Told again before the notice fades, for as long as the wait lasts.
        stallTimer_.start(std::min(stallNotice_, kStallReminder));
    });
    listenToPlayer();
}

const std::vector<const char*>& Playback::observedProperties() {
    static const std::vector<const char*> names{
        "time-pos", "duration", "pause", "demuxer-cache-duration", "hwdec-current", "eof-reached", "paused-for-cache"};
    return names;
}

bool Playback::createPlayer() {
    const bool created = player_.create({
        {"audio-pitch-correction", "yes"},
        {"vo", "libmpv"},
        {"hwdec", "auto"},
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"keep-open", "yes"},
        {"cache", "yes"},
        {"cache-secs", "30"},
        {"demuxer-max-bytes", "64MiB"},
        {"demuxer-max-back-bytes", "16MiB"},
        {"network-timeout", "20"},
        // Every file comes from the store, which has asked its source again before it cuts an answer short. Asking
        // the store again would only delay the moment that playback can tell the cut.
        {"stream-lavf-o", "reconnect=0"},
        {"screenshot-format", "png"},
        {"screenshot-png-compression", "2"},
        {"screenshot-sw", "yes"},
        // Otherwise frames are handed over early and the render call holds the main thread until they are due.
        {"video-timing-offset", "0"},
        // Each of mpv's built-in scripts costs a thread and an interpreter, and none can be reached from here.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
    });
    for (const char* name : observedProperties()) {
        player_.observe(name);
    }
    return created;
}

void Playback::startMetrics() {
    metricsTimer_.start(kMetricsInterval);
}

void Playback::listenToPlayer() {
    // The local player stays loaded while a remote output plays, but no longer speaks for the playback.
    const auto whileLocal = [this]<typename... Arguments>(void (Player::*signal)(Arguments...), auto handler) {
        connect(&player_, signal, this, [this, handler](Arguments... arguments) {
            if (!usingAirPlay_) {
                std::invoke(handler, this, arguments...);
            }
        });
    };
    whileLocal(&Player::fileStarted, &Playback::fileStarted);
    whileLocal(&Player::fileLoaded, &Playback::handleFileLoaded);
    whileLocal(&Player::videoReconfigured, &Playback::videoReconfigured);
    whileLocal(&Player::fileEnded, &Playback::handleFileEnded);
    whileLocal(&Player::playbackRestarted, &Playback::handleRestart);
    whileLocal(&Player::propertyChanged, &Playback::handleProperty);
    whileLocal(&Player::commandFailed,
               [](Playback* self, const QString& text) { emit self->status("Player: " + text); });
    if (qEnvironmentVariableIsSet("TOVREL_BENCHMARK")) {
        whileLocal(&Player::playbackRestarted, [](Playback*) { logLine("STARTUP_PLAYBACK_READY"); });
    }
    connect(&player_, &Player::failed, this, &Playback::error);
    connect(&player_, &Player::drained, this, &Playback::refreshed);
}

void Playback::handleFileLoaded() {
    loaded_ = true;
    loadingVideo_ = false;
    ended_ = false;
    cut_ = false;
    toldEarlyEnd_ = false;
    started_ = false;
    seekLanded_ = true;
    emit videoReconfigured();
    emit fileLoaded();
}

void Playback::handleRestart() {
    // Unless a seek came first, the first frame shown is where the file starts playing by itself.
    const bool ownStart = std::exchange(seekLanded_, true);
    deinterlaceIfFlagged();
    if (std::exchange(started_, true)) {
        return;
    }
    // An edit list may tell the player to drop the first frames of a file cut between key frames. The player shows
    // them all the same, its clock held before the start and out of step with the sound, unless asked for the start.
    if (const QVariant position = player_.read("time-pos"); position.isValid() && position.toDouble() < 0) {
        player_.command({"seek", "0", "absolute+exact"});
        return;
    }
    if (ownStart) {
        keepSoundBeforePicture();
    }
}

void Playback::keepSoundBeforePicture() {
    // The player begins a file at its first picture and cuts the sound before it, also when asked for an earlier
    // time, and so it does with no sound output at all. Held copies of the first picture from the file's start let
    // the sound play and seeks land where they say.
    const QVariant position = player_.read("time-pos");
    const double start = player_.read("time-start").toDouble();
    const bool picture =
        player_.read("current-tracks/video/id").isValid() && !player_.read("current-tracks/video/albumart").toBool();
    if (!picture || !position.isValid() || position.toDouble() - start < kLatePictureSeconds) {
        return;
    }
    fileStart_ = start;
    pictureStart_ = position.toDouble();
    // Shown as a seek of its own, so that the clock does not read the picture's start on the way.
    pendingSeek_ = timeline_.Along(start);
    seekPending_ = true;
    seekRequestedAt_ = Clock::now();
    seekLocally(start);
}

void Playback::seekLocally(double target) {
    // The seek goes first: the filters change before it is carried out, so that the pad starts from the frames after
    // it and never from one that it would take for the file's start. A seek before the picture that the player's
    // cache no longer holds reads the file from the picture's first key frame on, so that its sound comes only with
    // the picture; the clock and the held picture are right all the same.
    player_.command({"seek", QString::number(target, 'f', 6), "absolute+exact"});
    seekLanded_ = false;
    padBefore(target < pictureStart_);
}

void Playback::padBefore(bool pad) {
    // The pad repeats the first picture from the file's start up to the first frame after each seek, however far in
    // that is, so it is there only while the clock stands before the picture.
    if (pad == padding_) {
        return;
    }
    padding_ = pad;
    if (pad) {
        player_.command({"vf", "add", QString(kPicturePad).arg(fileStart_, 0, 'f', 6)});
    } else {
        player_.command({"vf", "remove", kPicturePadLabel});
    }
}

void Playback::deinterlaceIfFlagged() {
    if (!deinterlacing_ && player_.read("video-frame-info/interlaced").toBool()) {
        deinterlacing_ = true;
        player_.command({"vf", "add", kDeinterlacer});
    }
}

void Playback::handleFileEnded(Player::EndReason reason, const QString& errorText) {
    emit fileEnded();
    const bool madeRoomForNextFile = preparingVideo_ || (loadingVideo_ && reason == Player::EndReason::Stopped);
    if (madeRoomForNextFile) {
        return;
    }
    loadingVideo_ = false;
    loaded_ = false;
    if (reason == Player::EndReason::Failed) {
        emit failed(errorText);
    }
    TovrelSendAction("metrics", {{"buffered", 0}, {"playing", false}});
}

void Playback::handleProperty(const QByteArray& name, const QVariant& value) {
    if (name == "time-pos") {
        playerPosition_ = value.toDouble();
        position_ = timeline_.Along(playerPosition_);
        // Only a position from playing on into the picture counts, not one from before the last seek.
        if (padding_ && seekLanded_ && playerPosition_ >= pictureStart_ &&
            playerPosition_ < pictureStart_ + kPadReach) {
            padBefore(false);
        }
        emit positionReported();
    } else if (name == "duration") {
        duration_ = value.toDouble();
    } else if (name == "eof-reached") {
        handleEnd(value.toBool());
    } else if (name == "paused-for-cache") {
        // While a file loads, nothing has stalled yet.
        if (value.toBool() && onlineVideo_ && loaded_) {
            stallTimer_.start(stallNotice_);
        } else {
            stallTimer_.stop();
        }
    } else if (name == "pause") {
        paused_ = value.toBool();
    } else if (name == "demuxer-cache-duration") {
        buffered_ = value.toDouble();
    } else if (name == "hwdec-current") {
        hwdec_ = value.toString();
    }
}

void Playback::handleEnd(bool ended) {
    stallTimer_.stop();
    // The player takes an answer that the server cut short for the end of the file. A stated duration may be a guess,
    // so it takes the bytes left unread as well to tell.
    const auto unread = [this] {
        const QVariant read = player_.read("stream-pos");
        const QVariant size = player_.read("file-size");
        return read.isValid() && size.isValid() && size.toLongLong() - read.toLongLong() > kTrailerBytes;
    };
    const bool early = ended && duration() > 0 && position_ < duration() - kCutMarginSeconds;
    if (early && onlineVideo_ && unread()) {
        if (!std::exchange(cut_, true)) {
            emit error(torrent_ ? kPeersCutText : kCutText);
        }
        return;
    }
    // A film states its length in its container, so that an end before it is that of a file cut short; the length of
    // a song may be guessed from its first frames.
    const auto film = [this] {
        const QVariantMap video = player_.read("current-tracks/video").toMap();
        return !video.isEmpty() && !video.value("albumart").toBool();
    };
    if (early && !toldEarlyEnd_ && film()) {
        toldEarlyEnd_ = true;
        emit error(kEarlyEndText.arg(TovrelTimeText(duration())));
    }
    ended_ = ended;
}

Timeline timelineOf(const QJsonArray& runs) {
    std::vector<Timeline::Run> read;
    for (const QJsonValue& run : runs) {
        const QJsonArray ends = run.toArray();
        if (ends.size() != 2 || !ends[0].isDouble() || !ends[1].isDouble() ||
            !(ends[0].toDouble() < ends[1].toDouble())) {
            return {};
        }
        read.push_back({ends[0].toDouble(), ends[1].toDouble()});
    }
    return Timeline(std::move(read));
}

void Playback::setTimeline(Timeline timeline) {
    timeline_ = std::move(timeline);
    position_ = timeline_.Along(playerPosition_);
    emit refreshed();
}

bool Playback::owns(const Event& event) const {
    return !playbackSession_.isEmpty() && event.text("session") == playbackSession_;
}

void Playback::endPlayback() {
    emit ending();
    if (remoteOutput_) {
        remoteOutput_->stopReturningToLocal(false);
    }
    preparingVideo_ = false;
    loadingVideo_ = false;
    loaded_ = false;
    ended_ = false;
    cut_ = false;
    toldEarlyEnd_ = false;
    stallTimer_.stop();
    seekPending_ = false;
    position_ = 0;
    playerPosition_ = 0;
    timeline_ = {};
    duration_ = 0;
    measuredDuration_ = 0;
    chainLength_ = 0;
    buffered_ = 0;
    playbackSession_.clear();
}

void Playback::beginPlayback(const Event& event) {
    endPlayback();
    loadingVideo_ = true;
    playbackSession_ = event.text("session");
    videoName_ = event.text("name");
}

void Playback::receivePreparing(const Event& event) {
    beginPlayback(event);
    preparingVideo_ = true;
    preparingAudio_ = event.flag("audio");
    player_.command({"stop"});
    emit preparing(event);
}

void Playback::receiveTorrentBuffering(const Event& event) {
    if (owns(event) && preparingVideo_) {
        emit preparationProgressed(event.text("text"));
    }
}

void Playback::receivePrepareError(const Event& event) {
    if (!owns(event)) {
        return;
    }
    preparingVideo_ = false;
    loadingVideo_ = false;
    emit preparationFailed(event.text("text"), event.flag("empty"));
    emit error(event.text("text"));
}

void Playback::receiveTransfer(const Event& event) {
    if (torrent_ && event.has("peers")) {
        peers_ = static_cast<int>(event.integer("peers"));
    }
}

void Playback::receivePlay(const Event& event) {
    beginPlayback(event);
    audioOnly_ = event.flag("audio");
    onlineVideo_ = event.flag("online");
    torrent_ = event.flag("torrent");
    peers_.reset();
    emit starting(event);
    // A swarm can be silent for much longer than a server before it is right to give up.
    player_.setOption("network-timeout", torrent_ ? "120" : "20");
    if (std::exchange(deinterlacing_, false)) {
        player_.command({"vf", "remove", "@deinterlace"});
    }
    padBefore(false);
    pictureStart_ = 0;
    player_.command({"loadfile", event.text("url")});
    setPaused(false);
}

void Playback::receiveStop() {
    endPlayback();
    audioOnly_ = false;
    onlineVideo_ = false;
    torrent_ = false;
    peers_.reset();
    player_.command({"stop"});
    emit stopped();
}

void Playback::playPause() {
    if (cut_) {
        // The player holds what came before the cut, and would only come to its end again.
        player_.command({"drop-buffers"});
        seekTo(position_);
    } else if (ended_) {
        seekTo(0);
        setPaused(false);
    } else if (usingAirPlay_) {
        setPaused(!remoteOutput_->paused());
    } else {
        player_.command({"cycle", "pause"});
    }
}

void Playback::setPaused(bool paused) {
    if (usingAirPlay_) {
        remoteOutput_->setPlaybackPaused(paused);
    } else {
        player_.setOption("pause", paused ? "yes" : "no");
    }
}

void Playback::seekTo(double target) {
    if (!loaded_ || !std::isfinite(target)) {
        return;
    }
    emit aboutToSeek();
    target = std::clamp(target, 0.0, std::max(duration() - kEndMarginSeconds, 0.0));
    pendingSeek_ = target;
    lastSeekTarget_ = target;
    seekPending_ = true;
    seekRequestedAt_ = Clock::now();
    if (usingAirPlay_) {
        remoteOutput_->seekTo(timeline_.FileTime(target));
    } else {
        seekLocally(timeline_.FileTime(target));
    }
    const bool wasCut = std::exchange(cut_, false);
    if (std::exchange(ended_, false) || wasCut) {
        setPaused(false);
    }
    TovrelSendAction("seek-position", {{"session", playbackSession_},
                                       {"loaded", true},
                                       {"playing", !paused_},
                                       {"position", target},
                                       {"duration", duration_},
                                       {"buffered", 0}});
    emit refreshed();
}

void Playback::previewSeek(double target) {
    pendingSeek_ = target;
    seekPending_ = true;
    seekRequestedAt_ = Clock::now();
    emit refreshed();
}

void Playback::setRemoteOutput(RemotePlayback* output) {
    remoteOutput_ = output;
    usingAirPlay_ = false;
}

Playback::Handover Playback::handOver() {
    // Asked of the player itself, since the last events about it may still be queued.
    const QVariant paused = player_.read("pause");
    player_.write("pause", "yes");
    const QVariant played = player_.read("time-pos");

    // Outputs play the file, in its own time.
    Handover state{played.isValid() && !seekPending_ ? played.toDouble() : timeline_.FileTime(shownPosition()),
                   paused.isValid() ? paused.toBool() : paused_};
    if (!std::isfinite(state.position) || state.position < 0) {
        state.position = std::max(playerPosition_, 0.0);
    }
    seekPending_ = false;
    loadingVideo_ = false;
    usingAirPlay_ = remoteOutput_ != nullptr;
    emit handedOver();
    return state;
}

void Playback::resumeLocally(Handover from) {
    ended_ = false;
    paused_ = from.paused;
    seekTo(timeline_.Along(from.position));
    setPaused(from.paused);
}

void Playback::metrics() {
    mirrorRemoteOutput();
    resolvePendingSeek();
    TovrelSendAction("metrics", {{"session", playbackSession_},
                                 {"loaded", loaded_},
                                 {"playing", loadingVideo_ || (loaded_ && !paused_)},
                                 {"position", shownPosition()},
                                 {"duration", duration_},
                                 {"buffered", buffered_}});
    emit ticked();
}

void Playback::mirrorRemoteOutput() {
    if (remoteOutput_) {
        remoteOutput_->update();
    }
    if (!usingAirPlay_) {
        return;
    }
    playerPosition_ = remoteOutput_->position();
    position_ = timeline_.Along(playerPosition_);
    duration_ = remoteOutput_->duration();
    buffered_ = remoteOutput_->buffered();
    paused_ = remoteOutput_->paused();
    ended_ = remoteOutput_->ended();
    loaded_ = true;
    emit refreshed();
}

void Playback::resolvePendingSeek() {
    if (!seekPending_ || (pendingSeekHeld_ && pendingSeekHeld_()) ||
        (remoteOutput_ && remoteOutput_->waitingForBuffer())) {
        return;
    }
    const bool arrived = std::abs(position_ - pendingSeek_) < kSeekArrivalSeconds;
    if (arrived || Clock::now() - seekRequestedAt_ > kLongestPendingSeek) {
        seekPending_ = false;
        emit refreshed();
    }
}

}  // namespace tovrel::native
