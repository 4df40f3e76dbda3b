/*
 * Gives the slider the range, step and snapping of playback speeds, and draws labelled ticks
 * beneath it. The overrides hand their values to the functions in Speeds.h; the marks ask the
 * slider where its knob would stand for each speed, so the slider must outlive them.
 */
#include "native/speed/TovrelSpeedSlider.h"

#include <QPainter>

#include "native/speed/Speeds.h"
#include "native/widgets/PlainText.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

constexpr double kMarkedSpeeds[] = {0.5, 1, 1.25, 1.5, 2, 3};
constexpr int kTickHeight = 4;

}  // namespace

TovrelSpeedSlider::TovrelSpeedSlider(QWidget* parent) : Slider(parent) {
    setRange(kSlowestSpeed, kFastestSpeed);
    setStep(kSpeedStep);
}

double TovrelSpeedSlider::snapped(double value) const {
    return snappedSpeed(value);
}

double TovrelSpeedSlider::stepped(double value, int direction) const {
    return steppedSpeed(value, direction);
}

TovrelSpeedMarks::TovrelSpeedMarks(const Slider& slider, QWidget* parent) : QWidget(parent), slider_(slider) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TovrelSpeedMarks::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(theme::font(10));
    // knobCenter counts from the slider's own left edge, so the distance between the two widgets
    // is added, measured in window coordinates.
    const double offset = slider_.mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x();
    for (const double speed : kMarkedSpeeds) {
        const double x = std::round(offset + slider_.knobCenter(speed));
        painter.fillRect(QRectF(x, 1, 1, kTickHeight), theme::disabledText());
        const QString text = TovrelSpeedText(speed);
        const int textWidth = plainTextWidth(painter.font(), text);
        // Centred under the tick, but kept inside the widget: with 328 pixels of width, a 20-pixel
        // text for a tick at 324 starts at 308 instead of 314.
        const double left = std::max(std::min<double>(width() - textWidth, x - textWidth / 2.0), 0.0);
        painter.setPen(theme::dimText());
        drawPlainText(painter, QRectF(left, kTickHeight + 3, textWidth, height() - kTickHeight - 3),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

}  // namespace tovrel::native
