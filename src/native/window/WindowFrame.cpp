/*
 * Turns pointer events on the main window's native handle into system moves, system resizes and
 * cursor shapes. A press at an edge starts a resize at once, while one in the title band is only
 * remembered until the pointer has moved far enough. `edgesAt` serves both the press and the
 * cursor, so the cursor shows what a press would do. A resize counts as live while its timer runs.
 */
#include "native/window/WindowFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include "native/window/MainWindow.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr int kEdgeReach = 4;
constexpr int kCornerReach = 12;
/// The window manager runs the drag and does not tell when it ends, so it has ended once the size rests this long.
constexpr auto kLiveResizePause = 600ms;

// A point near a corner sets two flags: with reach 12 in 800x600, the point (5, 595) gives left
// and bottom.
Qt::Edges edgesWithin(int reach, QSize size, QPoint point) {
    Qt::Edges edges;
    edges.setFlag(Qt::LeftEdge, point.x() < reach);
    edges.setFlag(Qt::RightEdge, point.x() >= size.width() - reach);
    edges.setFlag(Qt::TopEdge, point.y() < reach);
    edges.setFlag(Qt::BottomEdge, point.y() >= size.height() - reach);
    return edges;
}

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool sideways = edges.testAnyFlags(Qt::LeftEdge | Qt::RightEdge);
    const bool upright = edges.testAnyFlags(Qt::TopEdge | Qt::BottomEdge);
    if (sideways && upright) {
        // Left with top and right with bottom share the diagonal that falls to the right; the
        // other two corners share the rising one.
        return edges.testFlag(Qt::LeftEdge) == edges.testFlag(Qt::TopEdge) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return sideways ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

WindowFrame::WindowFrame(MainWindow& window) : window_(window) {
    // The native window sees every pointer event, whichever view it is meant for.
    qApp->installEventFilter(this);
    liveResizeTimer_.setSingleShot(true);
    liveResizeTimer_.setInterval(kLiveResizePause);
    connect(&liveResizeTimer_, &QTimer::timeout, this, &WindowFrame::liveResizeEnded);
    connect(&window, &MainWindow::resized, this, [this] {
        // Only a press at an edge starts the timer. Other size changes, such as a fit to the
        // video, must not count as a drag.
        if (inLiveResize()) {
            liveResizeTimer_.start();
        }
    });
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application also sees the events of every widget. Taking only those of the
    // native handle keeps one press from being handled twice.
    if (watched != window_.windowHandle()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: return handlePress(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: return handleMove(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick: return handleDoubleClick(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: titlePress_.reset(); return false;
        case QEvent::Leave: showCursorFor({}); return false;
        default: return false;
    }
}

bool WindowFrame::handlePress(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || QApplication::activePopupWidget()) {
        return false;
    }
    if (const Qt::Edges edges = edgesAt(event.pos())) {
        // Runs from the press, before any size change, so nothing else sets the frame in between.
        // If the size never changes, the state ends by itself after the pause.
        liveResizeTimer_.start();
        return window_.windowHandle()->startSystemResize(edges);
    }
    // The press still goes on to the view beneath; only its position is kept.
    if (isTitleBand(event.pos())) {
        titlePress_ = event.pos();
    }
    return false;
}

bool WindowFrame::handleMove(const QMouseEvent& event) {
    if (event.buttons() == Qt::NoButton) {
        showCursorFor(edgesAt(event.pos()));
        return false;
    }
    // Moving at the press already would leave no way to double-click.
    if (titlePress_ && (event.pos() - *titlePress_).manhattanLength() > kEdgeReach) {
        // Forgotten first, so that further moves do not ask for a second system move.
        titlePress_.reset();
        return window_.windowHandle()->startSystemMove();
    }
    return false;
}

bool WindowFrame::handleDoubleClick(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !isTitleBand(event.pos())) {
        return false;
    }
    window_.windowButtons.zoomButton.click();
    return true;
}

// A point must lie within 4 pixels of an edge to count, but then corners reach 12 along it. In a
// large window (2, 10) gives left and top, whereas (10, 10) gives nothing.
Qt::Edges WindowFrame::edgesAt(QPoint point) const {
    if (window_.isFullScreen() || window_.isMaximized() || !window_.rect().contains(point) ||
        !edgesWithin(kEdgeReach, window_.size(), point)) {
        return {};
    }
    return edgesWithin(kCornerReach, window_.size(), point);
}

bool WindowFrame::isTitleBand(QPoint point) const {
    // Buttons in the band keep their clicks; a point over no child at all counts as band.
    return !window_.isFullScreen() && point.y() < window_.titleBandHeight() &&
           !qobject_cast<QAbstractButton*>(window_.childAt(point));
}

void WindowFrame::showCursorFor(Qt::Edges edges) {
    if (edges == cursorEdges_) {
        return;
    }
    // Override cursors form a stack. The old one is taken off before the next goes on, so at most
    // one of them is ever there.
    if (std::exchange(cursorEdges_, edges)) {
        QApplication::restoreOverrideCursor();
    }
    if (edges) {
        QApplication::setOverrideCursor(cursorFor(edges));
    }
}

}  // namespace tovrel::native
