#pragma once

#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QDropEvent;

namespace tovrel::native {

/// Stands in for a drag from another program, for a scenario that drops without a real drag: it hands the window the
/// same events as the desktop would, and notes whether the window took the drop.
class TovrelSmokeDrag {
public:
    /// What is dropped; the scenario keeps it alive.
    QPointer<QMimeData> draggingPasteboard;
    /// The operations that the source allows.
    Qt::DropActions draggingSourceOperationMask = Qt::CopyAction;
    /// The main window.
    QPointer<QWidget> draggingDestinationWindow;
    /// 1 once the window has accepted the drag.
    qint64 numberOfValidItemsForDrop = 0;

    /// The drag comes over the window at a point of it. True when the window accepts it.
    bool draggingEntered(QPoint location);
    void draggingExited();
    /// The drop at a point of the window. True when the window took it.
    bool performDragOperation(QPoint location);

private:
    bool deliver(QDropEvent& event);
};

}  // namespace tovrel::native
