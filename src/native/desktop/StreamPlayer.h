#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "native/player/Player.h"

namespace tovrel::native {

/// The id of the subtitle track to show for the presentation's `index`-th subtitle option, counted among the tracks
/// of mpv's `track-list` that hold more than forced subtitles (among all of them when only forced ones exist and
/// `fallBackToAll`); none when the index is not below their count.
std::optional<qlonglong> subtitleTrack(const QVariant& trackList, int index, bool fallBackToAll);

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
    /// The subtitle option to show in what is loaded next, as `subtitleTrack` picks it; a negative index leaves the
    /// stream's own choice.
    void setSubtitle(int index, bool fallBackToAll);
    /// The id of the subtitle track shown; none when no subtitle is.
    std::optional<qlonglong> shownSubtitle() const;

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
    int subtitle_ = -1;
    bool subtitleFallBack_ = true;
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
