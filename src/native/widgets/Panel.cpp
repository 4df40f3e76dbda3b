/*
 * Fills the widget's whole rectangle with its colour, rounding the corners when a radius is set.
 */
#include "native/widgets/Panel.h"

#include <QPainter>

namespace tovrel::native {

Panel::Panel(const QColor& color, QWidget* parent, int cornerRadius)
    : QWidget(parent), color_(color), cornerRadius_(cornerRadius) {}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Square edges lie on whole pixels and need no smoothing.
    painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(rect(), cornerRadius_, cornerRadius_);
}

}  // namespace tovrel::native
