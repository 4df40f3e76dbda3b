/*
 * Runs drags and drops through its own handlers in place of the base class's verdict. Entering,
 * moving and dropping all pass through `offer`, which asks the validator, sets the action on the
 * event and records the row to mark in `dropRow_`, from which `paintEvent` draws the line. A drop
 * then goes to the taker with its row. Until the handlers are set, drags are refused.
 */
#include "native/playlist/PlaylistTable.h"

#include <QDropEvent>
#include <QPainter>

#include "native/widgets/Theme.h"

namespace tovrel::native {

PlaylistTable::PlaylistTable(QWidget* parent) : MediaTable(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The built-in indicator is off because `paintEvent` draws its own line.
    setDropIndicatorShown(false);
}

void PlaylistTable::setDropHandlers(DropValidator validate, DropTaker accept) {
    validateDrop_ = std::move(validate);
    acceptDrop_ = std::move(accept);
}

int PlaylistTable::dropRowAt(QPoint point) const {
    const int row = rowAt(point.y());
    // No row lies at this height: above the first means row 0, below the last means the end of the
    // list.
    if (row < 0) {
        return point.y() < 0 ? 0 : model()->rowCount();
    }
    // For row 2 at y 88 and 44 high the middle is 110, so a drop at 110 lands above row 2 and one
    // at 111 above row 3.
    const bool lowerHalf = point.y() > rowViewportPosition(row) + rowHeight(row) / 2;
    return lowerHalf ? row + 1 : row;
}

void PlaylistTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit removeItems();
        return;
    }
    MediaTable::keyPressEvent(event);
}

void PlaylistTable::dragEnterEvent(QDragEnterEvent* event) {
    offer(*event);
}

void PlaylistTable::dragMoveEvent(QDragMoveEvent* event) {
    // The base class scrolls near the edges and is then overruled.
    MediaTable::dragMoveEvent(event);
    offer(*event);
}

void PlaylistTable::dragLeaveEvent(QDragLeaveEvent* event) {
    MediaTable::dragLeaveEvent(event);
    showDropRow(-1);
}

void PlaylistTable::dropEvent(QDropEvent* event) {
    const int row = dropRowAt(event->position().toPoint());
    // The drag is validated once more here, so the event carries its action before the taker sees
    // it.
    if (offer(*event) && acceptDrop_ && acceptDrop_(*event, row)) {
        event->accept();
    } else {
        event->ignore();
    }
    showDropRow(-1);
    // The base class's `dropEvent` is not called, so the scrolling that its `dragMoveEvent` may
    // have started and its dragging state are ended here.
    stopAutoScroll();
    setState(NoState);
}

void PlaylistTable::paintEvent(QPaintEvent* event) {
    MediaTable::paintEvent(event);
    if (dropRow_ < 0) {
        return;
    }
    const int rows = model()->rowCount();
    // An empty table has no row to measure, so the line goes near the top. Past the end it runs
    // along the last row's lower edge: for a row at 88 and 44 high, at 131.
    const int y = rows == 0         ? 1
                  : dropRow_ < rows ? rowViewportPosition(dropRow_)
                                    : rowViewportPosition(rows - 1) + rowHeight(rows - 1) - 1;
    QPainter painter(viewport());
    painter.setPen(QPen(theme::accent(), 2));
    painter.drawLine(6, y, viewport()->width() - 6, y);
}

bool PlaylistTable::offer(QDropEvent& drag) {
    const Qt::DropAction operation = validateDrop_ ? validateDrop_(drag) : Qt::IgnoreAction;
    if (operation == Qt::IgnoreAction) {
        drag.ignore();
        showDropRow(-1);
        return false;
    }
    drag.setDropAction(operation);
    drag.accept();
    showDropRow(dropRowAt(drag.position().toPoint()));
    return true;
}

void PlaylistTable::showDropRow(int row) {
    // Moves come in quick succession, so the viewport is repainted only when the marked row
    // changes.
    if (std::exchange(dropRow_, row) != row) {
        viewport()->update();
    }
}

}  // namespace tovrel::native
