/*
 * Draws a moving stretch of audio peaks with a time grid and a playhead, and turns drags into
 * seeks. updatePosition stores each report of the player with the time it came; between reports
 * displayPosition carries that position on by the clock, and a timer repaints while playing. A
 * press freezes the position, updateDrag moves it with the pointer, and the release sends a final
 * seek if the drag moved anything. Painting and pointer positions both go through origin(), so
 * they agree on where a time lies.
 */
#include "native/waveform/TovrelWaveformView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>

#include "native/player/TimeText.h"
#include "native/waveform/WaveformScale.h"
#include "native/widgets/PlainText.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 33ms;
constexpr double kGridStep = 5;
/// Drags seek at most this often, in seconds.
constexpr double kSeekInterval = 0.08;
/// How far the pointer must move before a drag scrolls.
constexpr double kDragThreshold = 0.5;
constexpr double kColumnWidth = 2;
constexpr double kEndMargin = 0.05;

const QColor kPeakColor = QColor::fromRgbF(0.57F, 0.43F, 0.86F);
const QColor kPlayheadColor = QColor::fromRgbF(0.4F, 0.85F, 0.76F);

/// The centre of the pixel column at x, so that thin vertical lines stay sharp.
double pixelCentre(double x) {
    return std::floor(x) + 0.5;
}

}  // namespace

TovrelWaveformView::TovrelWaveformView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kRedrawInterval);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double TovrelWaveformView::mediaClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TovrelWaveformView::setPeaks(QByteArray peaks, double start, double rate) {
    peaks_ = std::move(peaks);
    start_ = start;
    rate_ = rate;
    update();
}

void TovrelWaveformView::setTitle(const QString& title) {
    title_ = title;
    update();
}

void TovrelWaveformView::updatePosition(double position, double duration, bool playing) {
    latestPosition_ = position;
    latestAt_ = mediaClock();
    // A drag owns position_ until its release; the report is still kept in latestPosition_ for a
    // press that turns out to be a mere click.
    if (!dragging_) {
        position_ = position;
    }
    duration_ = duration;
    playing_ = playing;
    anchoredAt_ = latestAt_;
    if (playing && isVisible()) {
        if (!timer_.isActive()) {
            timer_.start();
        }
    } else {
        timer_.stop();
    }
    update();
}

double TovrelWaveformView::carriedOn(double from, double since) const {
    // Reported at 10, half a second ago and at speed 2, the position is now 11; when paused it
    // stays 10.
    return from + (playing_ ? (mediaClock() - since) * playbackSpeed_ : 0);
}

double TovrelWaveformView::displayPosition() const {
    return dragging_ ? position_ : std::min(duration_, carriedOn(position_, anchoredAt_));
}

double TovrelWaveformView::origin() const {
    // A Shift-drag keeps the left edge of the press, or the waveform would slide under the moving
    // playhead. Otherwise the edge lies half a span before the playhead and is negative near the
    // start.
    return dragging_ && movingPlayhead_ ? dragOrigin_ : displayPosition() - kWaveformSpan / 2;
}

double TovrelWaveformView::timeAtPoint(QPointF point) const {
    return waveformTime(origin(), point.x(), width(), duration_);
}

void TovrelWaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double width = this->width();
    const double height = this->height();
    painter.fillRect(rect(), theme::white(0.065));
    painter.setRenderHint(QPainter::Antialiasing);

    const double scale = width / kWaveformSpan;
    const double origin = this->origin();
    const double amplitude = std::min(0.24 * height, 130.0);
    // Measured from the top; the middle line sits a little below the centre, under the title.
    const double middle = height - 0.46 * height;

    QPainterPath grid;
    painter.setFont(theme::digitsFont(11));
    painter.setPen(theme::white(0.5));
    const double lastTime = std::min(origin + kWaveformSpan, duration_);
    // Starts at the first multiple of 5 within view, never before zero: an origin of 12.3 gives
    // 15, and one of -10 gives 0.
    for (double time = std::max(0.0, kGridStep * std::ceil(origin / kGridStep)); time <= lastTime; time += kGridStep) {
        const double x = pixelCentre(scale * (time - origin));
        grid.moveTo(x, middle - amplitude - 10);
        grid.lineTo(x, middle + amplitude + 10);
        const int whole = wholeSeconds(time);
        drawPlainText(painter, QRectF(x + 4, middle + amplitude + 16, 60, 14), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::asprintf("%d:%02d", whole / 60, whole % 60));
    }
    painter.strokePath(grid, QPen(theme::white(0.16), 0.5));

    QPainterPath columns;
    for (double x = 0; x < width; x += kColumnWidth) {
        const double from = origin + x / scale;
        // Each column takes the loudest peak of its two pixels, so a short spike still shows.
        // Silence keeps a line one pixel high.
        const int loudest = loudestPeak(peaks_, start_, rate_, from, from + kColumnWidth / scale);
        const double half = std::max(amplitude * std::min(loudest / kFullPeak, 1.0), 0.5);
        columns.moveTo(x + 0.5, middle - half);
        columns.lineTo(x + 0.5, middle + half);
    }
    painter.strokePath(columns, QPen(kPeakColor, 1.2));

    const double playhead = pixelCentre(scale * (displayPosition() - origin));
    painter.setPen(QPen(kPlayheadColor, 1.5));
    painter.drawLine(QPointF(playhead, middle - amplitude - 12), QPointF(playhead, middle + amplitude + 12));

    painter.setFont(theme::font(20, QFont::Medium));
    painter.setPen(theme::brightText());
    drawPlainText(painter, QRectF(30, 67, std::max(width - 60, 0.0), 28), Qt::AlignCenter,
                  title_.isEmpty() ? "Audio" : title_);
    painter.setFont(theme::font(11));
    painter.setPen(theme::dimText());
    drawPlainText(painter, QRectF(20, 102, std::max(width - 40, 0.0), 20), Qt::AlignCenter,
                  peaks_.size() < 2 ? "Preparing waveform… · Drag to scroll"
                                    : "Drag to scroll · Shift-drag to move the playhead");
}

void TovrelWaveformView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Both are read before dragging_ is set, because afterwards they would answer with stored drag
    // values instead of the place drawn now.
    dragOrigin_ = origin();
    dragStartPosition_ = displayPosition();
    position_ = dragStartPosition_;
    dragStartX_ = event->position().x();
    movingPlayhead_ = event->modifiers().testFlag(Qt::ShiftModifier);
    dragging_ = true;
    didSeek_ = false;
    lastSeek_ = 0;
    if (movingPlayhead_) {
        // With Shift, the press itself counts as a move, so the playhead jumps to the pointer at
        // once.
        mouseMoveEvent(event);
    }
}

void TovrelWaveformView::updateDrag(double x) {
    if (movingPlayhead_) {
        position_ = timeAtPoint({x, 0});
        didSeek_ = true;
    } else if (didSeek_ || std::abs(x - dragStartX_) > kDragThreshold) {
        // In a view 600 pixels wide, 60 pixels to the right go back 3 of the 30 seconds. Once
        // didSeek_ is set the threshold no longer applies, so a drag can return to its start.
        const double back = (x - dragStartX_) * kWaveformSpan / std::max(width(), 1);
        // The outer limit wins when the duration is shorter than the margin, which gives 0 rather
        // than a negative time.
        position_ = std::max(0.0, std::min(duration_ - kEndMargin, dragStartPosition_ - back));
        didSeek_ = true;
    }
}

void TovrelWaveformView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    updateDrag(event->position().x());
    const double now = mediaClock();
    // Moves within the interval are skipped, not queued; the release sends the last position.
    if (didSeek_ && now - lastSeek_ > kSeekInterval) {
        lastSeek_ = now;
        if (const auto& target = deferSeekUntilRelease_ ? previewSeek : seek) {
            target(position_);
        }
    }
    update();
}

void TovrelWaveformView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    updateDrag(event->position().x());
    if (didSeek_) {
        if (seek) {
            seek(position_);
        }
    } else {
        // A click without movement seeks nowhere, so the position rejoins the playback that went
        // on meanwhile, from the latest report.
        position_ = std::min(duration_, carriedOn(latestPosition_, latestAt_));
    }
    dragging_ = false;
    // position_ now holds the position of this moment; with the older anchor, displayPosition
    // would add the time since the last report a second time.
    anchoredAt_ = mediaClock();
    update();
}

void TovrelWaveformView::hideEvent(QHideEvent*) {
    // A later report starts it again once the view is visible and playing.
    timer_.stop();
}

}  // namespace tovrel::native
