/*
 * Draws the round symbol buttons and lines them up in a row. The row's constructor places them by
 * a fixed pitch and connects three of them to the state of the top-level window.
 */
#include "native/window/WindowButtons.h"

#include <QPainter>

#include "native/widgets/Symbols.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

constexpr int kDiameter = 20;
constexpr int kPitch = 26;
/// Sets the menu button apart from the three that act on the window.
constexpr int kMenuGap = 8;

}  // namespace

// Without focus a click leaves the keyboard with the view that had it. The hover attribute
// repaints the button when the pointer enters or leaves, which the brighter fill in `paintEvent`
// relies on.
WindowButton::WindowButton(const QString& symbol, int symbolSize, const QString& description, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize) {
    setToolTip(description);
    setAccessibleName(description);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    resize(kDiameter, kDiameter);
}

void WindowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::white(1, underMouse() ? 0.2 : 0.09));
    painter.drawEllipse(rect());
    drawSymbol(painter, rect(), symbol_, symbolSize_, theme::brightText());
}

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent) {
    miniaturizeButton.move(kPitch, 0);
    zoomButton.move(2 * kPitch, 0);
    menuButton.move(3 * kPitch + kMenuGap, 0);
    // The menu button starts at 3 * 26 + 8 = 86, so the row is 106 wide.
    resize(menuButton.x() + kDiameter, kDiameter);

    connect(&closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
    connect(&miniaturizeButton, &QAbstractButton::clicked, this,
            [this] { window()->setWindowState(window()->windowState() | Qt::WindowMinimized); });
    // The exclusive or flips only the maximized flag, so a second click restores the window.
    connect(&zoomButton, &QAbstractButton::clicked, this,
            [this] { window()->setWindowState(window()->windowState() ^ Qt::WindowMaximized); });
}

}  // namespace tovrel::native
