/*
 * Decides when the controls, title and seek panel over the video show, dim and fade. Pointer, key
 * and playback events reveal them and renew the time of the last interaction; a timer and the
 * playback tick both call updateOverlayVisibility, which starts the fades once the idle time is
 * long enough. The seek panel follows its own, shorter delay and can be dismissed until the
 * pointer moves away. The chrome hides by itself just while the browser is hidden and a file is
 * loaded.
 */
#include "native/window/OverlayChrome.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>

#include "native/player/Playback.h"
#include "native/player/RemotePlayback.h"
#include "native/widgets/Frames.h"
#include "native/window/MainWindow.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kSeekPanelIdleDelay = 650ms;
constexpr auto kChromeIdleDelay = 1200ms;
constexpr double kQuietAlpha = 0.55;
constexpr double kDismissalRadius = 8;
// Lies in no view's frame, and far enough from every point of the window to end a dismissal when
// the pointer enters.
constexpr QPoint kOutsideWindow{-100, -100};

}  // namespace

OverlayChrome::OverlayChrome(MainWindow& window, WindowLayout& layout, Playback& playback)
    : window_(window),
      stage_(window.stage),
      layout_(layout),
      playback_(playback),
      chromeViews_{&stage_.controls, &stage_.bufferLabel, &window.titleBackdrop, &window.overlayTitle,
                   &window.windowButtons} {
    overlayTimer_.setSingleShot(true);
    overlayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&overlayTimer_, &QTimer::timeout, this, &OverlayChrome::updateOverlayVisibility);
    connect(&playback, &Playback::ticked, this, &OverlayChrome::updateOverlayVisibility);
    connect(&playback, &Playback::fileLoaded, this, &OverlayChrome::showVideoControls);
    connect(&playback, &Playback::starting, this, &OverlayChrome::allowSeekPanel);
    connect(&window, &MainWindow::deactivated, this, &OverlayChrome::hideSeekPanel);
    // applyChromeVisibility is called directly because showVideoControls leaves the views alone
    // when the chrome is already fully shown, though the new mode may need a different set.
    connect(&layout, &WindowLayout::modeChanged, this, [this] {
        hideSeekPanel();
        applyChromeVisibility();
        showVideoControls();
    });
    applyChromeVisibility();
}

void OverlayChrome::showVideoControls() {
    revealChrome(false);
    if (playback_.loaded() && seekPanelFilled_ && !previewDismissed_ && !outputPresenting()) {
        showSeekPanel();
    }
    scheduleOverlayHide();
}

// For seeks by key: the chrome appears dimmed, and the seek panel stays away until the pointer
// moves.
void OverlayChrome::showTimeSeekControls() {
    revealChrome(true);
    dismissSeekPanel();
    scheduleOverlayHide();
}

void OverlayChrome::revealChrome(bool quiet) {
    // Renewed before the early return, so activity postpones the fade even when nothing has to be
    // redrawn.
    lastInteraction_ = Clock::now();
    if (chromeVisible_ && !chromeFading() && quietChrome_ == quiet) {
        return;
    }
    chromeFade_.cancel();
    chromeVisible_ = true;
    quietChrome_ = quiet;
    applyChromeVisibility();
    stage_.video.unsetCursor();
}

void OverlayChrome::applyChromeVisibility() {
    const bool overVideo = layout_.browserHidden();
    const bool shown = !overVideo || chromeVisible_;
    // With the browser shown the chrome is never hidden, whatever chromeVisible_ says; the title
    // belongs to the compact mode outside full screen.
    const bool titleShown = shown && layout_.compact() && !layout_.videoFullscreen();
    stage_.controls.setVisible(shown);
    window_.windowButtons.setVisible(shown);
    window_.overlayTitle.setVisible(titleShown);
    window_.titleBackdrop.setVisible(titleShown);
    for (QWidget* view : chromeViews_) {
        // Beside the browser, just the views on the stage dim, and the window buttons keep full
        // strength. The buffer label gets its alpha here, but its visibility is left as it is.
        const bool dims = overVideo || view->parentWidget() == &stage_;
        setAlpha(*view, quietChrome_ && dims ? kQuietAlpha : 1);
    }
    emit visibilityApplied();
}

void OverlayChrome::fadeChrome() {
    if (!chromeVisible_ || chromeFading()) {
        return;
    }
    fadeSeekPanel();
    // chromeVisible_ stays true until the fade has ended, so code that asks whether the chrome is
    // up must also ask chromeFading.
    chromeFade_.start(chromeViews_, [this] {
        chromeVisible_ = false;
        applyChromeVisibility();
        // The cursor goes with the chrome, but not when the user works in another window or points
        // elsewhere. revealChrome brings it back.
        if (window_.isActiveWindow() && pointerOver(stage_.video)) {
            stage_.video.setCursor(Qt::BlankCursor);
        }
    });
    emit chromeFadeStarted();
}

void OverlayChrome::setSeekPanelFilled(bool filled) {
    // Filling the panel does not show it; it merely allows the next reveal to do so.
    seekPanelFilled_ = filled;
    if (!filled) {
        hideSeekPanel();
    }
}

void OverlayChrome::showSeekPanel() {
    seekFade_.cancel();
    setAlpha(stage_.seekPanel, 1);
    stage_.seekPanel.show();
}

void OverlayChrome::hideSeekPanel() {
    seekFade_.cancel();
    // Hidden before the alpha is reset, as a half-faded panel would otherwise flash up at full
    // strength.
    stage_.seekPanel.hide();
    setAlpha(stage_.seekPanel, 1);
}

void OverlayChrome::dismissSeekPanel() {
    hideSeekPanel();
    previewDismissed_ = true;
    dismissedPosition_ = pointerLocation();
}

void OverlayChrome::fadeSeekPanel() {
    if (stage_.seekPanel.isHidden() || seekFading()) {
        return;
    }
    seekFade_.start({&stage_.seekPanel}, [this] { hideSeekPanel(); });
    emit seekFadeStarted();
}

// Idle for 650 ms fades the seek panel, idle for 1200 ms the chrome, unless something holds them.
void OverlayChrome::updateOverlayVisibility() {
    const auto idle = Clock::now() - lastInteraction_;
    if (idle >= kSeekPanelIdleDelay && !pointerOver(stage_.seekPanel)) {
        fadeSeekPanel();
    }
    if (!autoHides()) {
        // Without auto-hide the chrome has to be up, so one that is hidden or fading is brought
        // back.
        if (!chromeVisible_ || chromeFading()) {
            showVideoControls();
        }
    } else if (idle >= kChromeIdleDelay && !chromeInUse()) {
        fadeChrome();
    }
    scheduleOverlayHide();
}

// A deadline that has passed needs no timer: the report tick asks again until nothing holds the fade back.
void OverlayChrome::scheduleOverlayHide() {
    const bool seekPanelWaits = !stage_.seekPanel.isHidden() && !seekFading();
    const bool chromeWaits = autoHides() && chromeVisible_ && !chromeFading();
    if (!seekPanelWaits && !chromeWaits) {
        return;
    }
    // The nearer deadline wins. When the panel starts to fade at 650 ms it no longer waits, and
    // the next timer covers the remaining 550 ms for the chrome.
    const auto deadline = lastInteraction_ + (seekPanelWaits ? kSeekPanelIdleDelay : kChromeIdleDelay);
    // Rounded up, since a timer that fires a fraction early would find the idle time still too
    // short.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // A running timer is never put off, just brought forward. If the pointer moves 400 ms into a
    // wait of 650, the timer still fires at 650, finds 250 ms of idle time and starts again for
    // 400.
    if (delay > 0ms && (!overlayTimer_.isActive() || overlayTimer_.remainingTimeAsDuration() > delay)) {
        overlayTimer_.start(delay);
    }
}

void OverlayChrome::pointerEvent(const QMouseEvent& event) {
    const QPoint location = event.pos();
    if (smokePointer_) {
        // The simulated pointer keeps its height from the bottom edge: in a window 700 high, y 100
        // is stored as 600, and pointerLocation turns it back.
        smokePointer_ = QPoint(location.x(), window_.height() - location.y());
    }
    if (event.type() == QEvent::MouseButtonPress) {
        showVideoControls();
        // A press inside the visible panel keeps it; any other press dismisses it.
        if (!stage_.seekPanel.isVisible() || !frameInWindow(stage_.seekPanel).contains(location)) {
            dismissSeekPanel();
            // The place of the press replaces the one dismissSeekPanel took from the current
            // cursor, which may have moved on.
            dismissedPosition_ = location;
        }
        return;
    }
    // After a dismissal at (100, 100), a move to (106, 105) is about 7.8 away and changes nothing,
    // while (108, 106) is 10 away and lets the panel return with the reveal below.
    if (QLineF(dismissedPosition_, location).length() > kDismissalRadius) {
        previewDismissed_ = false;
    }
    // During a drag the window also gets moves from outside its frame; those reveal nothing.
    if (window_.rect().contains(location)) {
        showVideoControls();
    }
}

QPoint OverlayChrome::pointerLocation() const {
    if (smokePointer_) {
        return {smokePointer_->x(), window_.height() - smokePointer_->y()};
    }
    return window_.underMouse() ? window_.mapFromGlobal(QCursor::pos()) : kOutsideWindow;
}

bool OverlayChrome::autoHides() const {
    return layout_.browserHidden() && playback_.loaded();
}

bool OverlayChrome::chromeInUse() const {
    // Dimmed controls do not count as pointed at, so after a seek by key they fade even under a
    // resting pointer.
    const bool pointedAt = pointerOver(stage_.seekPanel) || (!quietChrome_ && pointerOver(stage_.controls));
    const bool held = stage_.controls.seekSlider.tracking() ||
                      (window_.isActiveWindow() && QApplication::mouseButtons() != Qt::NoButton);
    const bool somethingOpen =
        QApplication::activePopupWidget() || QApplication::activeModalWidget() || outputPresenting();
    return pointedAt || held || somethingOpen;
}

bool OverlayChrome::outputPresenting() const {
    return playback_.remoteOutput() && playback_.remoteOutput()->presenting();
}

bool OverlayChrome::pointerOver(const QWidget& view) const {
    // A hidden view keeps its geometry, so the frame alone would still match the pointer.
    return view.isVisible() && frameInWindow(view).contains(pointerLocation());
}

}  // namespace tovrel::native
