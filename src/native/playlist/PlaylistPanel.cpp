/*
 * Places the header and the table by hand at every resize, in coordinates counted from the bottom
 * edge, and draws the line along the top.
 */
#include "native/playlist/PlaylistPanel.h"

#include <QPainter>

#include "native/playlist/PlaylistCell.h"
#include "native/widgets/Frames.h"

namespace tovrel::native {

PlaylistPanel::PlaylistPanel(QWidget* parent) : QWidget(parent) {
    table.setItemDelegate(new PlaylistCell(&table));
    table.setUsualRowHeight(PlaylistCell::kRowHeight);
    table.setMinimumHeight(80);
    setMinimumHeight(120);
}

void PlaylistPanel::resizeEvent(QResizeEvent*) {
    const int width = this->width();
    const int height = this->height();
    // At a width of 280 the label still gets 280 - 208 = 72.
    label.setVisible(width >= kNarrowestWithLabel);
    placeFromBottom(label, 10, height - 30, width - 208, 20);
    const auto buttons = headerButtons();
    for (int k = 0; k < static_cast<int>(buttons.size()); ++k) {
        // Buttons 36 wide stand 38 apart, leaving gaps of 2. The fifth starts at width - 44 and
        // ends 8 short of the right edge.
        placeFromBottom(*buttons[k], width - 196 + 38 * k, height - 34, 36, 28);
    }
    placeFromBottom(table, 0, 0, width, height - 40);
}

void PlaylistPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(0, 0, width(), 1, theme::hairline());
}

}  // namespace tovrel::native
