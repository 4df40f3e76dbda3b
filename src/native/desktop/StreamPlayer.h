#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "native/player/Player.h"

namespace tovrel::native {

/// Plays a served presentation on a second libmpv handle without video: the player of a remote output. Play and pause
/// change the reported state at once; a seek made before the stream is ready waits for it; its completion runs once.
/// Main thread only.
class StreamPlayer : public QObject {
    Q_OBJECT

public:
    enum class Status { Unknown, ReadyToPlay, Failed };

    /// Starts reading the URL, paused. With `audible` false the player stays silent. False when libmpv refuses.
    bool load(const QString& url, bool progressive, bool audible);
    /// Drops the stream; a pending seek completes unfinished.
    void replaceWithNothing();

    Status status() const { return status_; }
    bool paused() const { return paused_; }
    bool ended() const { return ended_; }
    void play();
    void pause();
    /// In seconds; NaN before the stream is ready.
    double currentTime() const;
    /// Of what has been read so far, for a stream that is still being produced.
    double duration() const;
    /// The seconds ahead of the position that are cached.
    double bufferedAhead() const;
    void setForwardBuffer(double seconds);

    /// Seeks exactly. `done(finished)` runs once: unfinished when another seek or a new stream overtakes it.
    void seek(double seconds, std::function<void(bool finished)> done);
    void cancelPendingSeeks();

signals:
    /// Status, time or pause state may have changed.
    void changed();
    void reachedEnd();

private:
    void start(double seconds);
    void finishSeek(bool finished);

    Player player_;
    QString url_;
    bool progressive_ = false;
    Status status_ = Status::Unknown;
    bool paused_ = true;
    bool ended_ = false;
    bool created_ = false;
    /// A seek waits here until the stream is ready, then until the player has gone on from the target.
    std::function<void(bool)> seekDone_;
    double seekTarget_ = 0;
    bool seekSent_ = false;
    /// The stream is being loaded again at the seek's target.
    bool reloading_ = false;
};

}  // namespace tovrel::native
