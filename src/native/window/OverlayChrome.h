#pragma once

#include <QPointF>
#include <QTimer>
#include <chrono>
#include <optional>

#include "native/widgets/Fade.h"

class QMouseEvent;

namespace tovrel::native {

class MainWindow;
class Playback;
class Stage;
class WindowLayout;

/// When the controls over the video show, dim and fade.
///
/// The chrome is the control bar, the statistics, the title and the window's buttons. It always shows in the normal
/// window; without the browser it fades once the user is idle, unless a menu, popover or sheet is open. The seek panel
/// fades sooner, in every mode.
class OverlayChrome : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    OverlayChrome(MainWindow& window, WindowLayout& layout, Playback& playback);

    /// Reveals the chrome, and the seek panel unless it is dismissed, and restarts the idle delays.
    void showVideoControls();
    /// Shows the chrome dimmed and without the seek panel, for a seek by time.
    void showTimeSeekControls();
    /// Fades what has been idle for long enough.
    void updateOverlayVisibility();
    void pointerEvent(const QMouseEvent& event);

    bool chromeVisible() const { return chromeVisible_; }
    bool chromeFading() const { return chromeFade_.running(); }
    bool quietChrome() const { return quietChrome_; }
    Clock::time_point lastInteraction() const { return lastInteraction_; }
    /// For the self-tests, which make the user idle for as long as they need.
    void setLastInteraction(Clock::time_point at) { lastInteraction_ = at; }

    /// The seek panel only ever shows while it has cards. Taking them away hides it.
    void setSeekPanelFilled(bool filled);
    void hideSeekPanel();
    /// Hides the seek panel, and keeps it away until the pointer moves on or `allowSeekPanel` is called.
    void dismissSeekPanel();
    void allowSeekPanel() { previewDismissed_ = false; }
    bool seekFading() const { return seekFade_.running(); }

    /// In the window's coordinates.
    QPoint pointerLocation() const;
    /// From now on the real pointer is ignored, and only made-up pointer events move this one. The point is measured
    /// from the bottom left of the window, and so stays where it is on the screen when the window's height changes.
    void simulatePointer(QPoint fromBottomLeft) { smokePointer_ = fromBottomLeft; }
    bool pointerSimulated() const { return smokePointer_.has_value(); }

signals:
    /// `chromeVisible` may have changed.
    void visibilityApplied();
    void chromeFadeStarted();
    void seekFadeStarted();

private:
    void revealChrome(bool quiet);
    void applyChromeVisibility();
    void fadeChrome();
    void showSeekPanel();
    void fadeSeekPanel();
    void scheduleOverlayHide();

    bool autoHides() const;
    bool chromeInUse() const;
    bool outputPresenting() const;
    bool pointerOver(const QWidget& view) const;

    MainWindow& window_;
    Stage& stage_;
    WindowLayout& layout_;
    Playback& playback_;
    const QList<QWidget*> chromeViews_;

    bool chromeVisible_ = true;
    bool quietChrome_ = false;
    Fade chromeFade_;
    Clock::time_point lastInteraction_ = Clock::now();
    QTimer overlayTimer_;

    bool seekPanelFilled_ = false;
    bool previewDismissed_ = false;
    QPoint dismissedPosition_;
    Fade seekFade_;

    /// From the bottom left of the window.
    std::optional<QPoint> smokePointer_;
};

}  // namespace tovrel::native
