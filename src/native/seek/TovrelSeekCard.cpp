/*
 * Paints a preview card and emits clicked on the press itself, by mouse or key, in place of the
 * button's own press-and-release handling. The setters store their value and ask for a repaint,
 * and paintEvent draws from what is stored.
 */
#include "native/seek/TovrelSeekCard.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "native/player/TimeText.h"
#include "native/widgets/PlainText.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

constexpr double kCornerRadius = 5;
// The layout reserves the same 20 pixels below the picture; the two values must change together,
// or the picture loses its shape.
constexpr int kCaptionHeight = 20;
constexpr double kDotSize = 5;

QString cardTip(double moment, bool ready) {
    return TovrelTimeText(moment) + " · " + (ready ? "Buffered · click to jump" : "Preparing · click to jump");
}

}  // namespace

TovrelSeekCard::TovrelSeekCard(double moment, QWidget* parent) : QAbstractButton(parent), moment_(moment) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Jump to " + TovrelTimeText(moment));
}

void TovrelSeekCard::setReady(bool ready) {
    ready_ = ready;
    setToolTip(cardTip(moment_, ready));
    // Replaces the shorter name from the constructor, so a screen reader learns of the readiness
    // too.
    setAccessibleName(toolTip());
    update();
}

void TovrelSeekCard::setPreview(QImage preview) {
    preview_ = std::move(preview);
    update();
}

void TovrelSeekCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, theme::white(0.17));

    const QRectF picture(2, 2, std::max(bounds.width() - 4, 0.0), std::max(bounds.height() - kCaptionHeight - 2, 0.0));
    if (!preview_.isNull()) {
        painter.drawImage(picture, preview_);
    } else {
        painter.setFont(theme::font(14));
        painter.setPen(theme::white(0.55));
        drawPlainText(painter, picture, Qt::AlignCenter, "···");
    }

    // Ends 6 pixels before the dot: on a card 161 wide the caption runs from 6 to 143 and the dot
    // starts at 149.
    const QRectF caption(6, bounds.height() - kCaptionHeight, bounds.width() - 24, kCaptionHeight - 4);
    painter.setFont(theme::digitsFont(10, QFont::Medium));
    painter.setPen(theme::white(0.91));
    drawPlainText(painter, caption, Qt::AlignLeft | Qt::AlignVCenter, TovrelTimeText(moment_));

    painter.setPen(Qt::NoPen);
    painter.setBrush(ready_ ? QColor::fromRgbF(0.39F, 0.83F, 0.66F) : theme::white(0.43));
    painter.drawEllipse(QRectF(bounds.width() - 12, bounds.height() - 7 - kDotSize, kDotSize, kDotSize));
    // Qt sets this attribute when the focus was moved by keyboard, so a click leaves no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width of 1.5 inwards, so the stroke is not cut off at the widget's edge.
        painter.drawRoundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), kCornerRadius, kCornerRadius);
    }
}

// Other buttons do nothing, yet the event stays accepted and does not go on to the parent.
void TovrelSeekCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

// The press has jumped already; the button's own handling would click again at the release.
void TovrelSeekCard::mouseReleaseEvent(QMouseEvent*) {}

void TovrelSeekCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
    } else {
        // Straight to QWidget, which ignores the key and so passes it to the parent;
        // QAbstractButton would move the focus with the arrow keys.
        QWidget::keyPressEvent(event);
    }
}

void TovrelSeekCard::keyReleaseEvent(QKeyEvent* event) {
    // Past the button's handling, which would click again at the release of Space.
    QWidget::keyReleaseEvent(event);
}

}  // namespace tovrel::native
