#pragma once

#include <QRectF>
#include <QString>

class QColor;
class QPainter;

namespace tovrel::native {

/// Draws an icon of `size` in the middle of the frame, sharp at any scale factor. The names are those of Bootstrap
/// Icons; resources/symbols.txt lists the ones that are built in.
void drawSymbol(QPainter& painter, const QRectF& frame, const QString& name, int size, const QColor& color);

}  // namespace tovrel::native
