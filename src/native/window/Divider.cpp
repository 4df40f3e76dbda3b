/*
 * Paints a thin line inside a wider grip and turns a drag on it into positions in the parent's
 * coordinates, which it emits without moving itself.
 */
#include "native/window/Divider.h"

#include <QMouseEvent>
#include <QPainter>

#include "native/widgets/Theme.h"

namespace tovrel::native {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
}

void Divider::placeAt(int x) {
    constexpr int kGripWidth = 6;
    setGeometry(x, 0, kGripWidth, parentWidget()->height());
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(0, 0, kThickness, height(), theme::hairline());
}

void Divider::mousePressEvent(QMouseEvent* event) {
    grabOffset_ = event->pos().x();
}

void Divider::mouseMoveEvent(QMouseEvent* event) {
    // Taking off the grab offset prevents a jump: with the left edge at 240 and the grip held at
    // 4, the pointer is at 244 and 240 is reported.
    emit dragged(mapToParent(event->pos()).x() - grabOffset_);
}

}  // namespace tovrel::native
