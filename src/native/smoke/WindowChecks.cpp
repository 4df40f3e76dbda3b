/*
 * Measures the main window for the self-tests. The toolbar check and the toolbar image both take
 * their height from contentLayoutRect(), so a change there moves both.
 */
#include "native/smoke/WindowChecks.h"

#include "native/smoke/SmokeHarness.h"
#include "native/widgets/Frames.h"
#include "native/window/MainWindow.h"

namespace tovrel::native {
namespace {

constexpr int kToolbarButtons = 4;

}  // namespace

QString rectText(const QRect& rect) {
    return QString("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString sizeText(const QSize& size) {
    return QString("{%1, %2}").arg(size.width()).arg(size.height());
}

QRect contentLayoutRect(const MainWindow& window) {
    const QWidget& toolbar = window.toolbar;
    // A hidden toolbar leaves just the title band. With a toolbar at y 30 that is 40 high the band
    // is 70, and a window 600 high keeps 530.
    const int band = toolbar.isVisible() ? toolbar.y() + toolbar.height() : window.titleBandHeight();
    return {0, band, window.width(), qMax(window.height() - band, 0)};
}

bool toolbarSmokeFits(const MainWindow& window) {
    const int band = contentLayoutRect(window).top();
    int reachable = 0;
    // A hidden or disabled button fails the whole check; it isn't skipped.
    for (const QAbstractButton* button : window.toolbar.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        const QRect frame = frameInWindow(*button);
        const QWidget* hit = window.childAt(frame.center());
        // childAt() gives the deepest widget, which may be a child of the button.
        const bool reached = hit && (hit == button || button->isAncestorOf(hit));
        if (!button->isVisible() || !button->isEnabled() || frame.y() + frame.height() > band ||
            frame.x() + frame.width() > window.width() || !reached) {
            return false;
        }
        ++reachable;
    }
    return reachable == kToolbarButtons;
}

void saveToolbarSnapshot(const SmokeHarness& smoke, MainWindow& window, const QString& name) {
    // At least one row, so the grabbed rectangle isn't empty.
    const int band = qMax(contentLayoutRect(window).top(), 1);
    smoke.saveImage(window.grab(QRect(0, 0, window.width(), band)).toImage(), name);
}

}  // namespace tovrel::native
