/*
 * Renders an SVG resource in one colour and draws it centred in a frame, keeping the results in
 * Qt's pixmap cache.
 */
#include "native/widgets/Symbols.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace tovrel::native {
namespace {

QPixmap tintedSymbol(const QString& name, int pixels, const QColor& color) {
    // Size and colour are part of the key because both are baked into the pixels.
    const QString key = QString("symbol/%1/%2/%3").arg(name).arg(pixels).arg(color.rgba());
    QPixmap symbol;
    if (QPixmapCache::find(key, &symbol)) {
        return symbol;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved from.
        QPainter painter(&image);
        QSvgRenderer(QString(":/symbols/%1.svg").arg(name)).render(&painter);
        // Keeps the alpha of the drawn icon and replaces its colours with the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    symbol = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, symbol);
    return symbol;
}

}  // namespace

void drawSymbol(QPainter& painter, const QRectF& frame, const QString& name, int size, const QColor& color) {
    // Rendered in device pixels: a size of 15 at scale 2 gives a 30 pixel image, drawn into 15
    // logical pixels.
    const QPixmap symbol = tintedSymbol(name, qRound(size * painter.device()->devicePixelRatio()), color);
    const QPoint corner = (frame.center() - QPointF(size, size) / 2).toPoint();
    painter.drawPixmap(QRect(corner, QSize(size, size)), symbol);
}

}  // namespace tovrel::native
