#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "native/desktop/ReceiverConnection.h"
#include "native/desktop/Receivers.h"
#include "native/desktop/StreamPlayer.h"

namespace tovrel::native {

/// The player of the AirPlay output. It reads the presentation here until a receiver is chosen; from then on the
/// receiver plays it, and play, pause, seeks and the reported state are the receiver's. Main thread only.
class AirPlayPlayer : public QObject {
    Q_OBJECT

public:
    using Status = StreamPlayer::Status;

    AirPlayPlayer();
    ~AirPlayPlayer() override;

    /// Starts reading the URL, paused; on the receiver, once there is one. With `audible` false this machine stays
    /// silent. False when the player here cannot be made.
    bool load(const QString& url, bool progressive, bool audible);
    /// Drops the presentation and lets go of the receiver.
    void replaceWithNothing();

    /// Hands what is loaded to the receiver, paused, in place of any before. It starts at `seconds` of `length`, or
    /// where the presentation stands here when either is unknown.
    void playOn(const Receiver& receiver, double seconds, double length);
    /// Has the chosen receiver open the presentation again, paused, from `seconds`: once a presentation that it read as
    /// a live stream has been packaged whole, it reads it as the film.
    void playAgain(double seconds);
    /// Stops a chosen receiver that has not taken the presentation; what plays here goes on.
    void letGoOfReceiver();
    /// The chosen receiver has opened a presentation that is still being produced as a live stream: it shows a player
    /// but not the presentation's length, and cannot follow, pause or seek it. It is kept paused meanwhile.
    bool receiverReadsLive() const { return receiver_ && !external_ && readsLive_; }
    /// The receiver has taken the presentation and is playing it: it reports a player that knows its length.
    bool externalPlaybackActive() const { return receiver_ && external_; }
    /// Why the chosen receiver did not take the presentation; empty otherwise. A receiver that is lost after it took
    /// the presentation only ends `externalPlaybackActive`.
    const QString& externalPlaybackError() const { return error_; }
    /// The error, letting go of the receiver that caused it.
    QString takeExternalPlaybackError();

    Status status() const;
    bool paused() const;
    bool ended() const;
    void play();
    void pause();
    /// In seconds; NaN before the stream is ready.
    double currentTime() const;
    /// Of what can be sought so far, for a stream that is still being produced.
    double duration() const;
    double bufferedAhead() const;
    void setForwardBuffer(double seconds) { local_.setForwardBuffer(seconds); }
    /// The subtitle option to show in what is loaded next, here (`StreamPlayer::setSubtitle`).
    void setSubtitle(int index, bool fallBackToAll) { local_.setSubtitle(index, fallBackToAll); }

    /// Seeks exactly. `done(finished)` runs once: unfinished when another seek or a new stream overtakes it.
    void seek(double seconds, std::function<void(bool finished)> done);
    void cancelPendingSeeks();

    /// What plays here, in test mode or until a receiver takes over.
    const StreamPlayer& local() const { return local_; }

signals:
    void changed();
    void reachedEnd();

private:
    void dropReceiver();
    void receive(const PlaybackInfo& info, std::uint64_t answered);
    void receiverFailed(ReceiverConnection::Failure failure);
    /// The receiver shows a player, but not the presentation's length.
    void takenForLive(const PlaybackInfo& info);
    void startOnReceiver();
    void finishSeek(bool finished);
    /// Whether the reading was taken after every request so far.
    bool current(std::uint64_t answered) const { return receiver_ && answered >= receiver_->requests(); }

    StreamPlayer local_;
    QString url_;
    bool progressive_ = false;

    std::unique_ptr<ReceiverConnection> receiver_;
    bool external_ = false;
    bool readsLive_ = false;
    /// The presentation's length, as the back end announced it; 0 when unknown.
    double length_ = 0;
    QString error_;
    /// The receiver's state: the last reading, and what was asked of it since.
    PlaybackInfo info_;
    QElapsedTimer infoAge_;
    /// Requests made up to the current presentation's `/play`: readings before it tell of the one before.
    std::uint64_t playRequest_ = 0;
    bool ready_ = false;
    /// Readings in a row, since the receiver was ready, that showed no playing presentation.
    int emptyReadings_ = 0;
    bool paused_ = true;
    bool ended_ = false;

    std::function<void(bool)> seekDone_;
    double seekTarget_ = 0;
    std::uint64_t seekRequest_ = 0;
    QElapsedTimer seekAge_;
};

}  // namespace tovrel::native
