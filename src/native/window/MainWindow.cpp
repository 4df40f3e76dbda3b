/*
 * Lays out the main window's views, keeps its titles in step with the source and the playing file,
 * and reports when a change of full screen has really ended. A single timer carries the
 * transition: changeEvent starts it when the state flips, resizeEvent shortens the wait once a
 * size arrives, and its timeout emits fullScreenSettled. While the timer runs,
 * windowFullscreenTransition is true.
 */
#include "native/window/MainWindow.h"

#include <QScreen>
#include <QStyle>
#include <QWindowStateChangeEvent>

#include "native/desktop/Wording.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr QSize kFirstSize{1180, 760};
/// For the window manager that never sends a new size.
constexpr auto kLongestTransition = 2s;
/// A window manager may send the new frame in more than one step.
constexpr auto kSizeSettlingTime = 60ms;

}  // namespace

MainWindow::MainWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    const QRect desktop = screen()->availableGeometry();
    // The first size shrinks to fit: an available area of 1024 by 768 gives a window of 1024 by
    // 760.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kFirstSize.boundedTo(desktop.size()), desktop));
    overlayTitle.setAlignment(Qt::AlignCenter);
    overlayTitle.setAttribute(Qt::WA_TransparentForMouseEvents);
    titleBackdrop.setAttribute(Qt::WA_TransparentForMouseEvents);
    stage.video.setFocus();
    setMediaTitle({});

    transitionTimer_.setSingleShot(true);
    // The state is read at the timeout, so a quick switch there and back reports where the window
    // ended up.
    connect(&transitionTimer_, &QTimer::timeout, this, [this] { emit fullScreenSettled(isFullScreen()); });
}

void MainWindow::arrange(bool browserShown, int sidebarWidth) {
    const int top = browserShown ? Toolbar::kHeight : 0;
    // With a sidebar of 240 the stage starts at 241, right of the line. The divider's wider grip
    // overlaps the stage. The sidebar, divider and stage are placed in the coordinates of split,
    // which already starts below the toolbar.
    const int stageLeft = browserShown ? sidebarWidth + Divider::kThickness : 0;
    split.setGeometry(0, top, width(), height() - top);
    if (browserShown) {
        toolbar.setGeometry(0, 0, width(), Toolbar::kHeight);
        sidebar.setGeometry(0, 0, sidebarWidth, split.height());
        divider.placeAt(sidebarWidth);
    }
    toolbar.setVisible(browserShown);
    sidebar.setVisible(browserShown);
    divider.setVisible(browserShown);
    stage.setVideoUnderControls(!browserShown);
    stage.setGeometry(stageLeft, 0, width() - stageLeft, split.height());

    const int band = browserShown ? Toolbar::kHeight : kTitleBackdropHeight;
    windowButtons.move(browserShown ? 16 : 8, (band - windowButtons.height()) / 2);
    const int titleInset = windowButtons.geometry().right() + 10;
    titleBackdrop.setGeometry(0, 0, width(), kTitleBackdropHeight);
    // The same inset on both sides centres the title on the window: a width of 1180 and an inset
    // of 100 leave 980. A very narrow window gives 0, not a negative width.
    overlayTitle.setGeometry(titleInset, 4, qMax(width() - 2 * titleInset, 0), 20);
}

// Visibility counts hidden parents too, so the result is 0 until the window itself is shown.
int MainWindow::titleBandHeight() const {
    if (toolbar.isVisible()) {
        return Toolbar::kHeight;
    }
    return titleBackdrop.isVisible() ? kTitleBackdropHeight : 0;
}

// Also clears the media title, so a title set earlier has to be set again afterwards.
void MainWindow::setSourceLabel(const QString& label) {
    sourceLabel_ = label;
    setMediaTitle({});
}

void MainWindow::setMediaTitle(const QString& title) {
    const QString fullTitle = title.isEmpty() ? "Tovrel" : "Tovrel — " + title;
    // A single "[*]" is Qt's placeholder for the mark of a modified document.
    setWindowTitle(QString(fullTitle).replace("[*]", "[*][*]"));
    overlayTitle.setText(fullTitle);
    Label& connectionLabel = toolbar.header.connectionLabel;
    // While a title shows, the source moves to the tooltip.
    connectionLabel.setText(title.isEmpty() ? sourceLabel_ : title);
    connectionLabel.setToolTip(title.isEmpty() ? sourceLabel_ : title + " · " + wording(sourceLabel_));
}

void MainWindow::bringToFront() {
    if (isMinimized()) {
        // Clears the minimized flag alone, so a maximized or full-screen window comes back as it
        // was.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::setFullScreen(bool fullScreen) {
    setWindowState(windowState().setFlag(Qt::WindowFullScreen, fullScreen));
}

void MainWindow::resizeEvent(QResizeEvent*) {
    // Each further size during a transition restarts the short wait, so the signal follows the
    // last step. Ordinary resizes leave the timer alone.
    if (windowFullscreenTransition()) {
        transitionTimer_.start(kSizeSettlingTime);
    }
    emit resized();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        emit deactivated();
    }
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const bool wasFullScreen = static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowFullScreen);
    if (wasFullScreen != isFullScreen()) {
        // True when the size already fits the new state. Leaving full screen on a 1920 by 1080
        // screen while the window still has that size gives false, so the long limit applies until
        // a resize cuts it short.
        const bool sizeCameFirst = isFullScreen() == (size() == screen()->size());
        transitionTimer_.start(sizeCameFirst ? kSizeSettlingTime : kLongestTransition);
    }
}

void MainWindow::closeEvent(QCloseEvent*) {
    emit closed();
}

}  // namespace tovrel::native
