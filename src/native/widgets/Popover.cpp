/*
 * Places a fixed-size popup above its anchor, draws its ground and emits `closed` whenever it is
 * hidden, whatever hid it.
 */
#include "native/widgets/Popover.h"

#include <QPainter>
#include <QScreen>

#include "native/widgets/Theme.h"

namespace tovrel::native {

Popover::Popover(QSize size, QWidget* parent) : QWidget(parent, Qt::Popup) {
    setFixedSize(size);
    // Otherwise the click on the anchor that closes the popover would open it again.
    setAttribute(Qt::WA_NoMouseReplay);
}

void Popover::showFrom(const QWidget& anchor) {
    constexpr int kGap = 12;
    const QRect screen = anchor.screen()->geometry().adjusted(kGap, kGap, -kGap, -kGap);
    const QPoint tip = anchor.mapToGlobal(QPoint(anchor.width() / 2, -kGap));
    // The left limit comes last, so it wins when the popover is too wide. On a screen from 0 to
    // 1919, a tip at 1900 and a width of 200 give 1907 - 200 = 1707, not 1800.
    const int left = qMax(qMin(tip.x() - width() / 2, screen.right() - width()), screen.left());
    move(left, qMax(tip.y() - height(), screen.top()));
    show();
}

void Popover::paintEvent(QPaintEvent*) {
    paintRaisedGround(*this);
}

void Popover::hideEvent(QHideEvent*) {
    emit closed();
}

void paintRaisedGround(QWidget& view) {
    QPainter painter(&view);
    painter.fillRect(view.rect(), theme::white(0.24));
    // Leaves one pixel of the first fill showing on each side as the outline.
    painter.fillRect(view.rect().adjusted(1, 1, -1, -1), theme::raisedGround());
}

}  // namespace tovrel::native
