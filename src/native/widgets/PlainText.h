#pragma once

#include <QRectF>
#include <QString>

class QFont;
class QPainter;

namespace tovrel::native {

/// Draws one line in the painter's font and pen, centred vertically and cut in the middle when it is too long.
void drawPlainText(QPainter& painter, const QRectF& frame, Qt::Alignment alignment, const QString& text);
/// The width that `drawPlainText` needs for all of the text.
int plainTextWidth(const QFont& font, const QString& text);

/// Draws text from the top of the frame, wrapped between words or, for a word longer than a line, inside it.
void drawWrappedText(QPainter& painter, const QRectF& frame, Qt::Alignment alignment, const QString& text);
int wrappedTextHeight(const QFont& font, int width, const QString& text);

/// A text as the title of a menu item: in this desktop's wording, and with "&" standing for itself.
QString menuTitle(const QString& text);

}  // namespace tovrel::native
