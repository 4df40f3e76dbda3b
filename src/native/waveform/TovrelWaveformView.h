#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

namespace tovrel::native {

/// Thirty seconds of audio peaks around the playhead, which stays in the middle while the waveform moves under it.
///
/// It draws from the player's latest report, carried on at the playing speed, thirty times a second while playing.
/// A drag scrolls the waveform and seeks; with Shift held it moves the playhead over a frozen waveform. Main thread
/// only.
class TovrelWaveformView : public QWidget {
public:
    explicit TovrelWaveformView(QWidget* parent = nullptr);

    /// Peak magnitudes as little-endian 16-bit values, `rate` a second from `start`. Null draws as silence.
    void setPeaks(QByteArray peaks, double start, double rate);
    const QByteArray& peaks() const { return peaks_; }
    double start() const { return start_; }
    double rate() const { return rate_; }
    /// An empty title shows as "Audio".
    void setTitle(const QString& title);
    /// The speed at which the position carries on between reports.
    void setPlaybackSpeed(double speed) { playbackSpeed_ = speed; }
    /// During drags, seeks go to `previewSeek`, and only the release seeks for real.
    void setDeferSeekUntilRelease(bool defer) { deferSeekUntilRelease_ = defer; }
    bool deferSeekUntilRelease() const { return deferSeekUntilRelease_; }
    bool dragging() const { return dragging_; }
    /// The last reported position, or where a drag has taken it.
    double position() const { return position_; }

    std::function<void(double)> seek;
    std::function<void(double)> previewSeek;

    /// A report of the player.
    void updatePosition(double position, double duration, bool playing);

    /// Seconds of a monotonic clock, on which reports are timed.
    static double mediaClock();
    /// When the latest report was taken, on the media clock.
    void setAnchoredAt(double anchoredAt) { anchoredAt_ = anchoredAt; }

    /// The position drawn now.
    double displayPosition() const;
    /// The media time at the left edge.
    double origin() const;
    double timeAtPoint(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateDrag(double x);
    double carriedOn(double from, double since) const;

    QByteArray peaks_;
    QString title_;
    double start_ = 0;
    double rate_ = 0;
    double position_ = 0;
    double duration_ = 0;
    double playbackSpeed_ = 1;
    bool playing_ = false;
    bool deferSeekUntilRelease_ = false;
    QTimer timer_;
    double anchoredAt_ = 0;
    double latestPosition_ = 0;
    double latestAt_ = 0;

    bool dragging_ = false;
    bool movingPlayhead_ = false;
    bool didSeek_ = false;
    double lastSeek_ = 0;
    double dragOrigin_ = 0;
    double dragStartPosition_ = 0;
    double dragStartX_ = 0;
};

}  // namespace tovrel::native
