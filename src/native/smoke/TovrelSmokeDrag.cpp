/*
 * Builds Qt drag events from the fields and sends them straight to the destination widget, where
 * the result is read from the event's accepted flag. Enter and drop share deliver(); leaving has
 * no answer to report.
 */
#include "native/smoke/TovrelSmokeDrag.h"

#include <QCoreApplication>
#include <QDropEvent>

namespace tovrel::native {

bool TovrelSmokeDrag::draggingEntered(QPoint location) {
    QDragEnterEvent event(location, draggingSourceOperationMask, draggingPasteboard, Qt::LeftButton, Qt::NoModifier);
    const bool accepted = deliver(event);
    if (accepted) {
        // Stays 1 afterwards: neither a drag that leaves nor a refused one resets it.
        numberOfValidItemsForDrop = 1;
    }
    return accepted;
}

void TovrelSmokeDrag::draggingExited() {
    if (draggingDestinationWindow) {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(draggingDestinationWindow, &event);
    }
}

bool TovrelSmokeDrag::performDragOperation(QPoint location) {
    QDropEvent event(location, draggingSourceOperationMask, draggingPasteboard, Qt::NoButton, Qt::NoModifier);
    return deliver(event);
}

bool TovrelSmokeDrag::deliver(QDropEvent& event) {
    if (!draggingDestinationWindow || !draggingPasteboard) {
        return false;
    }
    // Starts as refused, so true means a handler accepted it.
    event.ignore();
    QCoreApplication::sendEvent(draggingDestinationWindow, &event);
    return event.isAccepted();
}

}  // namespace tovrel::native
