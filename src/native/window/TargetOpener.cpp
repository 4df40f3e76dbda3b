/*
 * Turns URLs, pasted data and drops into targets and sends them all through `openExternalTarget`,
 * which prepares the window and then tells the back end. Drags arrive through an event filter on
 * the window: the target is read once on entry, kept while the drag moves, and opened on the drop.
 */
#include "native/window/TargetOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>

#include "native/Action.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"
#include "native/window/OpenTarget.h"
#include "native/window/OverlayChrome.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {

TargetOpener::TargetOpener(MainWindow& window, MainMenu& menu, WindowLayout& layout, OverlayChrome& chrome,
                           Notices& notices)
    : window_(window), layout_(layout), chrome_(chrome), notices_(notices) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    connect(&menu.paste, &QAction::triggered, this, &TargetOpener::paste);
    connect(&menu.editMenu, &QMenu::aboutToShow, this, [this, &menu] {
        menu.paste.setEnabled(canOpenInput() && TovrelOffersOpenPasteboardTypes(openPasteboard()));
    });
    // The shortcut must keep working when the clipboard changes later.
    connect(&menu.editMenu, &QMenu::aboutToHide, this, [&menu] { menu.paste.setEnabled(true); });
}

void TargetOpener::openExternalTarget(const QString& target) {
    showExternalTarget(target);
    TovrelSendAction("local", {{"path", target}});
}

void TargetOpener::showExternalTarget(const QString& target) {
    // Counted here rather than in `openExternalTarget`, so that targets which are only shown count
    // too.
    ++openSerial_;
    layout_.setCompact(!TovrelIsBrowsableTarget(target));
    window_.bringToFront();
    window_.stage.video.setFocus();
}

void TargetOpener::openURLs(const QStringList& urls) {
    for (const QString& url : urls) {
        if (const QString target = TovrelOpenTarget(url); !target.isEmpty()) {
            openExternalTarget(target);
        }
    }
}

bool TargetOpener::canOpenInput() const {
    return window_.isVisible() && !QApplication::activeModalWidget();
}

// Stricter than `canOpenInput`: the window must be active and no line edit may have the focus, so
// that a paste meant for a text field never opens a target.
bool TargetOpener::canPasteToPlayer() const {
    return canOpenInput() && window_.isActiveWindow() && !qobject_cast<QLineEdit*>(window_.focusWidget());
}

void TargetOpener::paste() {
    // Checked again here because the action is enabled whenever the edit menu is closed, whatever
    // the clipboard holds.
    if (!canPasteToPlayer() || !TovrelOffersOpenPasteboardTypes(openPasteboard())) {
        return;
    }
    if (const QString target = TovrelOpenTargetFromPasteboard(openPasteboard()); !target.isEmpty()) {
        openExternalTarget(target);
    } else {
        notices_.showStatus("Paste a file or an HTTP, HTTPS, or magnet link.");
    }
}

const QMimeData* TargetOpener::openPasteboard() const {
    return smokeInputPasteboard_ ? smokeInputPasteboard_.data() : QApplication::clipboard()->mimeData();
}

void TargetOpener::setSmokeInputPasteboard(QMimeData* pasteboard) {
    smokeInputPasteboard_ = pasteboard;
}

bool TargetOpener::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto& drag = *static_cast<QDropEvent*>(event);
            draggedTarget_ = TovrelOpenTargetFromPasteboard(drag.mimeData());
            if (acceptDrag(drag)) {
                chrome_.hideSeekPanel();
            }
            // True keeps the event from the window's own handlers, even when the drag was refused.
            return true;
        }
        case QEvent::DragMove: acceptDrag(*static_cast<QDropEvent*>(event)); return true;
        case QEvent::DragLeave: draggedTarget_.clear(); return true;
        case QEvent::Drop: {
            // The drag must be judged before the next line empties `draggedTarget_`, as an empty
            // target is refused. It is emptied even after a refusal, so nothing is left over for
            // the next drag.
            const bool accepted = acceptDrag(*static_cast<QDropEvent*>(event));
            if (const QString target = std::exchange(draggedTarget_, {}); accepted) {
                openExternalTarget(target);
            }
            return true;
        }
        default: return false;
    }
}

// Copy is preferred to link. A source that offers move and link gets a link, and one that offers
// only a move is refused.
bool TargetOpener::acceptDrag(QDropEvent& drag) const {
    // Never a move, after which the source would delete the file.
    for (const Qt::DropAction operation : {Qt::CopyAction, Qt::LinkAction}) {
        if (canOpenInput() && !draggedTarget_.isEmpty() && drag.possibleActions().testFlag(operation)) {
            drag.setDropAction(operation);
            drag.accept();
            return true;
        }
    }
    drag.ignore();
    return false;
}

}  // namespace tovrel::native
