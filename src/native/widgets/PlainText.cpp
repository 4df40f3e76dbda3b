/*
 * Measures and draws text literally, on one line or wrapped. Fonts with a monospace style hint get
 * digits in equal cells, and drawing and measuring share cellWidth so that they agree. Wrapped
 * text goes through one wrap function for both purposes, so a height measured for a width matches
 * what is later drawn at it.
 */
#include "native/widgets/PlainText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include "native/desktop/Wording.h"

namespace tovrel::native {
namespace {

// Qt 6.4 cannot switch on a font's tabular figures, so digits are set in cells of one width by hand.
bool hasEvenDigits(const QFont& font) {
    return font.styleHint() == QFont::Monospace;
}

qreal cellWidth(const QFontMetricsF& metrics, QChar character) {
    // A "1" takes the width of a "0", so a running time does not shift as its digits change.
    return metrics.horizontalAdvance(character.isDigit() ? QChar('0') : character);
}

void drawInCells(QPainter& painter, const QRectF& frame, Qt::Alignment alignment, const QString& text) {
    const QFontMetricsF metrics(painter.font());
    // drawPlainText comes here only when the text fits, so this is not negative. With a frame of
    // 100 and text of 60, centred text starts 20 in and right-aligned text 40 in.
    const qreal spare = frame.width() - plainTextWidth(painter.font(), text);
    qreal left = frame.left();
    if (alignment.testFlag(Qt::AlignRight)) {
        left += spare;
    } else if (alignment.testFlag(Qt::AlignHCenter)) {
        left += spare / 2;
    }
    for (const QChar character : text) {
        const QRectF cell(left, frame.top(), cellWidth(metrics, character), frame.height());
        // A glyph wider than its cell may spill over instead of losing its edge.
        painter.drawText(cell, Qt::AlignCenter | Qt::TextDontClip, character);
        left = cell.right();
    }
}

/// Breaks the text into lines and returns their height.
qreal wrap(QTextLayout& layout, const QString& text, qreal width, Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // QTextLayout does not break at a newline character, but it does at a line separator.
    layout.setText(QString(text).replace('\n', QChar::LineSeparator));

    constexpr qreal kLineSpacing = 1.36;
    // The font must be sized in pixels, since pixelSize is -1 for one sized in points. At 11
    // pixels a line takes 14.96, rounded to 15, so three lines take 45.
    const qreal lineHeight = qRound(layout.font().pixelSize() * kLineSpacing);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, height});
        height += lineHeight;
    }
    layout.endLayout();
    return height;
}

}  // namespace

void drawPlainText(QPainter& painter, const QRectF& frame, Qt::Alignment alignment, const QString& text) {
    if (hasEvenDigits(painter.font()) && plainTextWidth(painter.font(), text) <= frame.width()) {
        drawInCells(painter, frame, alignment, text);
        return;
    }
    // Text too wide for its frame loses the even cells as well, and is cut in the middle to keep
    // its start and end.
    const QString fitting = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideMiddle, frame.width());
    const Qt::Alignment placement = (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    painter.drawText(frame, placement.toInt() | Qt::TextSingleLine, fitting);
}

int plainTextWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    if (!hasEvenDigits(font)) {
        // Rounding up matters: a frame of 50 for text of 50.2 would cut it.
        return qCeil(metrics.horizontalAdvance(text));
    }
    qreal width = 0;
    for (const QChar character : text) {
        width += cellWidth(metrics, character);
    }
    return qCeil(width);
}

void drawWrappedText(QPainter& painter, const QRectF& frame, Qt::Alignment alignment, const QString& text) {
    QTextLayout layout({}, painter.font());
    // Only the horizontal part is passed on; the text starts at the top of the frame whatever the
    // vertical alignment.
    wrap(layout, text, frame.width(), alignment & Qt::AlignHorizontal_Mask);
    layout.draw(&painter, frame.topLeft());
}

int wrappedTextHeight(const QFont& font, int width, const QString& text) {
    QTextLayout layout({}, font);
    return qCeil(wrap(layout, text, width, Qt::AlignLeft));
}

QString menuTitle(const QString& text) {
    // Qt shows "&&" as one "&" and takes a single one for a mnemonic. In a menu a tab would set
    // off the rest as a shortcut, so it becomes a space.
    return wording(text).replace('&', "&&").replace('\t', ' ');
}

}  // namespace tovrel::native
