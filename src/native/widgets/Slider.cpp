/*
 * Maps a value in a range to the x of a knob and back. Mouse events go through `dragTo`, which
 * turns x into a value, lets `snapped` adjust it, stores it with `setValue` and emits `moved`; the
 * release adds `finished`. An arrow key takes the same way through `stepped` and emits both
 * signals at once. `setValue` and `setRange` keep the value inside the range.
 */
#include "native/widgets/Slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

constexpr double kKnobRadius = 6;
constexpr double kTrackHeight = 4;

}  // namespace

Slider::Slider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Slider::setRange(double minimum, double maximum) {
    if (minimum == minimum_ && maximum == maximum_) {
        return;
    }
    minimum_ = minimum;
    // A maximum below the minimum collapses the range to one point, which keeps the bounds valid
    // for `std::clamp`.
    maximum_ = std::max(minimum, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}

void Slider::setStep(double step) {
    step_ = step;
    setFocusPolicy(Qt::StrongFocus);
}

void Slider::setValue(double value) {
    const int drawnAt = qRound(knobCenter(value_));
    // NaN and infinity go to the minimum, since clamping would let NaN through.
    value_ = std::isfinite(value) ? std::clamp(value, minimum_, maximum_) : minimum_;
    // The seek slider is set for every frame played, and most frames move it by less than a pixel.
    if (qRound(knobCenter(value_)) != drawnAt) {
        update();
    }
}

void Slider::cancelTracking() {
    // With the flag down, the moves and the release that follow are ignored, so neither signal
    // comes from them.
    tracking_ = false;
}

double Slider::knobCenter(double value) const {
    // An empty range puts the knob at the left end instead of dividing by zero.
    const double fraction = maximum_ > minimum_ ? (value - minimum_) / (maximum_ - minimum_) : 0;
    // The centre stays a radius away from both ends. At width 160, the middle of the range lies at
    // 6 + 0.5 * 148 = 80.
    return kKnobRadius + fraction * (width() - 2 * kKnobRadius);
}

QSize Slider::sizeHint() const {
    return {160, 20};
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF knob(qRound(knobCenter(value_)), height() / 2.0);
    QRectF track(0, knob.y() - kTrackHeight / 2, width(), kTrackHeight);

    painter.setBrush(theme::white(1, 0.16));
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    track.setRight(knob.x());
    painter.setBrush(isEnabled() ? theme::accent() : theme::disabledText());
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    painter.setBrush(isEnabled() ? theme::brightText() : theme::disabledText());
    painter.drawEllipse(knob, kKnobRadius, kKnobRadius);
}

void Slider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const double offset = event->position().x() - knobCenter(value_);
    // A press on the knob keeps its distance from the centre: with the centre at 80, a press at 83
    // stores 3 and the value stays. A press elsewhere stores 0, and the centre goes to the
    // pointer.
    grabOffset_ = std::abs(offset) <= kKnobRadius ? offset : 0;
    tracking_ = true;
    dragTo(event->position().x());
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_) {
        dragTo(event->position().x());
    }
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_ || event->button() != Qt::LeftButton) {
        return;
    }
    dragTo(event->position().x());
    tracking_ = false;
    emit finished(value_);
}

void Slider::keyPressEvent(QKeyEvent* event) {
    const bool down = event->key() == Qt::Key_Left || event->key() == Qt::Key_Down;
    const bool up = event->key() == Qt::Key_Right || event->key() == Qt::Key_Up;
    if (!down && !up) {
        QWidget::keyPressEvent(event);
        return;
    }
    setValue(stepped(value_, up ? 1 : -1));
    // Both signals come even when the value was already at the end of the range.
    emit moved(value_);
    emit finished(value_);
}

void Slider::dragTo(double x) {
    // The inverse of `knobCenter`. The lower bound of 1 avoids a zero or negative divisor when the
    // widget is no wider than the knob.
    const double fraction = (x - grabOffset_ - kKnobRadius) / std::max(width() - 2 * kKnobRadius, 1.0);
    setValue(snapped(minimum_ + std::clamp(fraction, 0.0, 1.0) * (maximum_ - minimum_)));
    emit moved(value_);
}

}  // namespace tovrel::native
