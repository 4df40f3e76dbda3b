#pragma once

#include <cmath>

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "base/Timeline.h"
#include "native/Event.h"
#include "native/player/Player.h"

namespace tovrel::native {

class RemotePlayback;

/// Reads `[[start, end], …]`; anything else is no timeline.
Timeline timelineOf(const QJsonArray& runs);

/// What is playing and where it stands, and the one way to pause and seek it, here or on a remote output.
///
/// It is idle, preparing (a torrent), loading or loaded. A new file may arrive in any of these states, and every file
/// has its own session, by which late answers about an earlier one are known.
class Playback : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    struct Handover {
        double position;
        bool paused;
    };

    /// How long the player may wait for data from a server before the window says that the server stopped answering.
    static constexpr std::chrono::milliseconds kStallNotice{10'000};

    explicit Playback(Player& player, std::chrono::milliseconds stallNotice = kStallNotice);

    /// The player's properties that playback follows.
    static const std::vector<const char*>& observedProperties();

    /// Creates the player with the options of local playback.
    bool createPlayer();
    /// Starts the report tick, which runs twice a second from then on.
    void startMetrics();

    void receivePreparing(const Event& event);
    void receiveTorrentBuffering(const Event& event);
    void receivePrepareError(const Event& event);
    /// Takes the number of peers connected to the torrent whose file plays, from the back end's `transfer`.
    void receiveTransfer(const Event& event);
    void receivePlay(const Event& event);
    void receiveStop();

    /// Empty when there is no playback.
    const QString& playbackSession() const { return playbackSession_; }
    /// Whether an event is about the current playback.
    bool owns(const Event& event) const;
    const QString& videoName() const { return videoName_; }
    bool onlineVideo() const { return onlineVideo_; }
    bool audioOnly() const { return audioOnly_; }
    void setAudioOnly(bool audioOnly) { audioOnly_ = audioOnly; }

    bool preparingVideo() const { return preparingVideo_; }
    /// Whether what is being prepared is a song rather than a film.
    bool preparingAudio() const { return preparingAudio_; }
    bool loadingVideo() const { return loadingVideo_; }
    bool loaded() const { return loaded_; }
    bool paused() const { return paused_; }
    bool ended() const { return ended_; }
    /// The server's answer ended before the file did: the position is kept, and playing goes on from there.
    bool cut() const { return cut_; }
    double position() const { return position_; }
    /// The player's length, unless the back end measured a shorter one from the file's own timestamps, or the file
    /// jumps in time and lasts as long as its runs.
    double duration() const {
        if (timeline_.Jumps()) {
            return timeline_.Length();
        }
        if (chainLength_ > duration_) {
            return chainLength_;
        }
        return measuredDuration_ > 0 && measuredDuration_ < duration_ ? measuredDuration_ : duration_;
    }
    /// The length of songs chained in one file, where the player counts on from one to the next but knows the length
    /// of each only once it gets there.
    void setChainLength(double seconds) { chainLength_ = std::isfinite(seconds) ? seconds : 0; }
    /// A length from the file's first timestamp to its last, where the player may count from 0.
    void setMeasuredDuration(double seconds) { measuredDuration_ = std::isfinite(seconds) ? seconds : 0; }
    /// The runs of time of a file that jumps in time, where the player counts the file's own time: positions and
    /// seeks count along them from now on.
    void setTimeline(Timeline timeline);
    double buffered() const { return buffered_; }
    const QString& hwdec() const { return hwdec_; }
    /// The target while a seek is in flight, so that nothing on screen jumps back; else the position.
    double shownPosition() const { return seekPending_ ? pendingSeek_ : position_; }

    void playPause();
    void setPaused(bool paused);
    void seekTo(double target);
    /// Moves the shown position without seeking, for a drag that seeks on release.
    void previewSeek(double target);
    /// While `held` says so, the shown position stays at the pending target however long it takes.
    void holdPendingSeekWhile(std::function<bool()> held) { pendingSeekHeld_ = std::move(held); }
    void dropPendingSeek() { seekPending_ = false; }
    bool seekPending() const { return seekPending_; }
    double pendingSeek() const { return pendingSeek_; }
    double lastSeekTarget() const { return lastSeekTarget_; }
    Clock::time_point seekRequestedAt() const { return seekRequestedAt_; }

    /// Names the current remote output, which its owner keeps alive until it sets null. Null also ends a handover.
    void setRemoteOutput(RemotePlayback* output);
    RemotePlayback* remoteOutput() const { return remoteOutput_; }
    /// Pauses the local player and lets the remote output take over, from the returned state.
    Handover handOver();
    /// Goes on locally from where an output has stopped.
    void resumeLocally(Handover from);
    /// Playback runs on the remote output, of whatever kind.
    bool usingAirPlay() const { return usingAirPlay_; }
    /// For the self-tests: the controls act as if a remote output played, though nothing is handed over.
    void setUsingAirPlay(bool remote) { usingAirPlay_ = remote; }

    /// Emits `refreshed`.
    void updatePlaybackControls() { emit refreshed(); }

signals:
    /// The current playback, whose session is still set, is about to be replaced or stopped.
    void ending();
    /// One of these three follows `ending`. `starting` carries the `play` event and comes before the player loads.
    void preparing(const Event& event);
    void starting(const Event& event);
    void stopped();

    void preparationProgressed(const QString& text);
    /// `empty` when the file holds nothing, so that selecting it again would not help.
    void preparationFailed(const QString& text, bool empty);

    /// The local player's events; silent while a remote output plays.
    void fileStarted();
    void fileLoaded();
    void videoReconfigured();
    void fileEnded();
    void positionReported();

    /// Before any state changes.
    void aboutToSeek();
    void handedOver();
    /// Any of the state may have changed. Comes with every frame, so listeners must be cheap.
    void refreshed();
    /// Twice a second, after the report to the back end.
    void ticked();

    void status(const QString& text);
    void error(const QString& message);
    /// The player could not play the file; the text says why.
    void failed(const QString& message);

private:
    void listenToPlayer();
    void handleFileLoaded();
    void handleFileEnded(Player::EndReason reason, const QString& errorText);
    void handleProperty(const QByteArray& name, const QVariant& value);
    void handleEnd(bool ended);
    /// Once the player has shown a frame, after loading or seeking.
    void handleRestart();
    /// Deinterlaces the rest of the file once it shows a frame that it flags as interlaced.
    void deinterlaceIfFlagged();
    /// A film whose picture starts well after the file does is played from the file's start, its sound with it.
    void keepSoundBeforePicture();
    /// Seeks the local player, with the first picture held before the time that it starts at.
    void seekLocally(double target);
    void padBefore(bool pad);

    void endPlayback();
    void beginPlayback(const Event& event);
    void metrics();
    void mirrorRemoteOutput();
    void resolvePendingSeek();

    Player& player_;
    RemotePlayback* remoteOutput_ = nullptr;
    QTimer metricsTimer_;
    const std::chrono::milliseconds stallNotice_;
    QTimer stallTimer_;

    QString playbackSession_;
    QString videoName_ = "Nothing playing";
    QString hwdec_ = "none";
    bool onlineVideo_ = false;
    bool torrent_ = false;
    /// Peers connected to that torrent, when the back end has told.
    std::optional<int> peers_;
    bool audioOnly_ = false;
    bool usingAirPlay_ = false;

    bool preparingVideo_ = false;
    bool preparingAudio_ = false;
    bool loadingVideo_ = false;
    bool loaded_ = false;
    bool paused_ = true;
    bool ended_ = false;
    bool cut_ = false;
    bool deinterlacing_ = false;
    /// Whether the first picture is held from the file's start, which only a film whose picture starts late needs.
    bool padding_ = false;
    double fileStart_ = 0;
    /// Where the picture of such a film starts; 0 for every other file.
    double pictureStart_ = 0;
    /// The player has shown a frame since the last local seek.
    bool seekLanded_ = true;
    bool toldEarlyEnd_ = false;
    /// Whether the file has shown its first frame.
    bool started_ = false;
    /// Along the timeline; the player's own is kept, to be read along a timeline that comes later.
    double position_ = 0;
    double playerPosition_ = 0;
    Timeline timeline_;
    double duration_ = 0;
    double measuredDuration_ = 0;
    double chainLength_ = 0;
    double buffered_ = 0;

    bool seekPending_ = false;
    std::function<bool()> pendingSeekHeld_;
    double pendingSeek_ = 0;
    double lastSeekTarget_ = 0;
    Clock::time_point seekRequestedAt_;
};

}  // namespace tovrel::native
