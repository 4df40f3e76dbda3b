/*
 * Lays out the toolbar by hand: fixed-width buttons are packed from the right edge, and the header
 * takes what is left, within limits.
 */
#include "native/window/Toolbar.h"

#include <QPainter>

namespace tovrel::native {
namespace {

/// Right of the window's buttons.
constexpr int kHeaderLeft = 142;
constexpr int kWidestHeader = 500;
constexpr int kRightPadding = 20;
constexpr int kButtonGap = 8;

}  // namespace

TovrelHeader::TovrelHeader(QWidget* parent) : QWidget(parent) {
    QFont spaced = brand.font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    brand.setFont(spaced);
}

void TovrelHeader::resizeEvent(QResizeEvent*) {
    brand.setGeometry(0, (height() - 20) / 2, 74, 20);
    connectionLabel.setGeometry(86, (height() - 18) / 2, qMax(width() - 86, 0), 18);
}

Toolbar::Toolbar(QWidget* parent) : QWidget(parent) {}

void Toolbar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(0, height() - 1, width(), 1, theme::hairline());
}

void Toolbar::resizeEvent(QResizeEvent*) {
    const int top = (height() - theme::kControlHeight) / 2;
    int right = width() - kRightPadding;
    const std::pair<Button*, int> fromTheRight[] = {
        {&connectButton, 103}, {&localButton, 116}, {&torrentButton, 100}, {&urlButton, 100}};
    // `right` is the free edge and moves left by a button and a gap each time. At a width of 1000
    // it goes from 980 to 529, which leaves the header 387. From 1113 on the header stays at 500,
    // and at 613 or less it has no width.
    for (const auto& [button, buttonWidth] : fromTheRight) {
        button->setGeometry(right - buttonWidth, top, buttonWidth, theme::kControlHeight);
        right -= buttonWidth + kButtonGap;
    }
    header.setGeometry(kHeaderLeft, top, qBound(0, right - kHeaderLeft, kWidestHeader), theme::kControlHeight);
}

}  // namespace tovrel::native
