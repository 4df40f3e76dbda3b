/*
 * Measures and paints label text through the plain-text helpers instead of QLabel's own drawing.
 * Sizes and painting both use the text after wording(), so they agree on what is shown. Word wrap
 * selects between two paths: wrapped lines, or a single line with an optional plate.
 */
#include "native/widgets/Label.h"

#include <QPainter>
#include <QStyle>

#include "native/desktop/Wording.h"
#include "native/widgets/PlainText.h"

namespace tovrel::native {
namespace {

constexpr int kPlatePadding = 8;

}  // namespace

Label::Label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent), color_(color) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
}

void Label::setColor(const QColor& color) {
    color_ = color;
    update();
}

void Label::setPlate(const QColor& color, int cornerRadius) {
    plateColor_ = color;
    plateRadius_ = cornerRadius;
    update();
}

QSize Label::sizeHint() const {
    if (wordWrap()) {
        // The wrapped hint takes the current width as given and answers only how tall the text is
        // at that width.
        return {width(), heightForWidth(width())};
    }
    return {plainTextWidth(font(), wording(text())) + 1, fontMetrics().height() + 2};
}

QSize Label::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

int Label::heightForWidth(int width) const {
    // Qt reads -1 as a height that does not depend on the width.
    return wordWrap() ? wrappedTextHeight(font(), width, wording(text())) : -1;
}

void Label::paintEvent(QPaintEvent*) {
    const QString shown = wording(text());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(isEnabled() ? color_ : theme::disabledText());
    if (wordWrap()) {
        drawWrappedText(painter, rect(), alignment(), shown);
        return;
    }
    QRect frame = rect();
    if (plateColor_.isValid()) {
        // Text 50 wide gives a plate of 50 + 16 + 1 = 67. In a label only 60 wide the plate stops
        // at 60, which leaves 44 for the text, and drawPlainText cuts it in the middle.
        const int plateWidth = qMin(plainTextWidth(font(), shown) + 2 * kPlatePadding + 1, width());
        frame = QStyle::alignedRect(Qt::LeftToRight, alignment(), {plateWidth, height()}, rect());
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(plateColor_);
        painter.drawRoundedRect(frame, plateRadius_, plateRadius_);
        painter.restore();
        frame.adjust(kPlatePadding, 0, -kPlatePadding, 0);
    }
    drawPlainText(painter, frame, alignment(), shown);
}

Label* TovrelWrappingLabel(QWidget* parent) {
    auto* label = new Label({}, theme::font(11), theme::brightText(), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace tovrel::native
