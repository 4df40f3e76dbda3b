/*
 * Paints a push button entirely by hand, keeping the base class for its behaviour and state. The
 * setters store a title, symbol or colour and schedule a repaint; paintEvent then layers the
 * bezel, the hover or press wash, the focus ring and the content. Both colour choices are ordered
 * lists of cases in which the first match wins.
 */
#include "native/widgets/Button.h"

#include <QPainter>

#include "native/desktop/Wording.h"
#include "native/widgets/PlainText.h"
#include "native/widgets/Symbols.h"

namespace tovrel::native {
namespace {

constexpr int kSymbolButtonWidth = 36;
constexpr int kNarrowestTitledButton = 80;
constexpr int kTitlePadding = 14;
// A button squeezed below its hint may use all but this margin for its title before the text is
// cut.
constexpr int kLeastTitlePadding = 4;

}  // namespace

Button::Button(const QString& title, QWidget* parent) : QPushButton(parent) {
    setFont(theme::font(12, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse test in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
    setTitle(title);
}

void Button::setTitle(const QString& title) {
    title_ = title;
    // The base class gets the escaped text, while painting and measuring use title_.
    setText(menuTitle(title));
}

void Button::setSymbol(const QString& name, int size) {
    if (name == symbol_ && size == symbolSize_) {
        return;
    }
    symbol_ = name;
    symbolSize_ = size;
    update();
}

void Button::setTint(const QColor& color) {
    // The exchange returns the old colour, so setting the same one again costs no repaint.
    if (std::exchange(tint_, color) != color) {
        update();
    }
}

void Button::setBezelColor(const QColor& color) {
    if (std::exchange(bezelColor_, color) != color) {
        update();
    }
}

QSize Button::sizeHint() const {
    if (!symbol_.isEmpty()) {
        return {kSymbolButtonWidth, theme::kControlHeight};
    }
    // A title 40 wide has a content width of 40 + 2 * 14 = 68, but the hint is raised to 80.
    return {qMax(contentWidth(), kNarrowestTitledButton), theme::kControlHeight};
}

int Button::contentWidth() const {
    return symbol_.isEmpty() ? plainTextWidth(font(), wording(title_)) + 2 * kTitlePadding : kSymbolButtonWidth;
}

QColor Button::currentBezel() const {
    if (bezelColor_.isValid()) {
        return bezelColor_;
    }
    // A disabled default button falls through to the plain bezel, as its content is drawn in the
    // disabled colour.
    if (isDefault() && isEnabled()) {
        return theme::accent();
    }
    if (isChecked()) {
        QColor wash = theme::accent();
        wash.setAlphaF(0.16F);
        return wash;
    }
    return theme::white(1, isFlat() ? 0 : 0.08);
}

QColor Button::currentContent() const {
    if (!isEnabled()) {
        return theme::disabledText();
    }
    if (tint_.isValid()) {
        return tint_;
    }
    if (bezelColor_.isValid()) {
        return theme::brightText();
    }
    if (isDefault()) {
        return theme::white(0.05);
    }
    return isChecked() ? theme::accent() : theme::white(0.86);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto fillBezel = [&](const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect(), theme::kCornerRadius, theme::kCornerRadius);
    };
    fillBezel(currentBezel());
    if (isEnabled() && (isDown() || underMouse())) {
        // This wash lies over the bezel. On a flat button, whose own bezel has alpha 0, it is the
        // only fill to be seen.
        fillBezel(theme::white(1, isDown() ? 0.15 : 0.08));
    }
    // The window attribute is set once focus has moved by keyboard, so a mouse user sees no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(theme::accent());
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel line on the edge pixels, so it is neither
        // blurred nor cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kCornerRadius,
                                theme::kCornerRadius);
    }
    if (!symbol_.isEmpty()) {
        drawSymbol(painter, rect(), symbol_, symbolSize_, currentContent());
        return;
    }
    painter.setPen(currentContent());
    const QRect titleFrame = rect().adjusted(kLeastTitlePadding, 0, -kLeastTitlePadding, 0);
    drawPlainText(painter, titleFrame, titleAlignment_, wording(title_));
}

TovrelSymbolButton::TovrelSymbolButton(const QString& symbol, const QString& description, QWidget* parent)
    : Button({}, parent) {
    setFlat(true);
    setSymbol(symbol);
    setToolTip(description);
    setAccessibleName(wording(description));
}

}  // namespace tovrel::native
