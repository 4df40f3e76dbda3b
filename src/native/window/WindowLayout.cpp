/*
 * Switches the main window between its display modes and fits its frame to the video's shape. Mode
 * changes go through `applyMode`, which lays the window out before it announces the change. A fit
 * is a request held in `videoWindowFitPending_` and `pendingVideoWidth_`: `fitVideoWindow` carries
 * it out, or leaves it pending while the shape is unknown or the frame may not change. The end of
 * full screen, the end of an edge drag and new video parameters each try it again.
 */
#include "native/window/WindowLayout.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

#include "native/player/Playback.h"
#include "native/waveform/WaveformStrip.h"
#include "native/window/MainWindow.h"
#include "native/window/WindowFit.h"
#include "native/window/WindowFrame.h"

namespace tovrel::native {
namespace {

constexpr QSize kSmallestWindow{820, 500};
constexpr QSize kSmallestCompactWindow{480, 270};
constexpr int kFirstSidebarWidth = 310;
constexpr int kNarrowestSidebar = 230;
constexpr int kWidestSidebar = 480;
constexpr int kNarrowestStage = 440;
constexpr QMargins kScreenMargins{8, 8, 8, 8};
constexpr char kVideoShape[] = "video-out-params";

}  // namespace

WindowLayout::WindowLayout(MainWindow& window, WindowFrame& frame, Player& player, Playback& playback)
    : window_(window), frame_(frame), player_(player), playback_(playback), sidebarWidth_(kFirstSidebarWidth) {
    player_.keep(kVideoShape);
    connect(&window, &MainWindow::resized, this, &WindowLayout::layout);
    connect(&window, &MainWindow::fullScreenSettled, this, &WindowLayout::handleFullScreenSettled);
    connect(&window.divider, &Divider::dragged, this, &WindowLayout::setSidebarWidth);
    connect(&window.stage.video, &TovrelVideo::doubleClicked, this, &WindowLayout::fullscreen);
    connect(&frame, &WindowFrame::liveResizeEnded, this, &WindowLayout::fitVideoWindow);
    connect(&playback, &Playback::fileStarted, this, [this] { forgetVideoShape(true); });
    connect(&playback, &Playback::preparing, this, [this] { forgetVideoShape(false); });
    connect(&playback, &Playback::stopped, this, [this] { forgetVideoShape(false); });
    connect(&playback, &Playback::videoReconfigured, this, &WindowLayout::updateVideoGeometry);
    window.setMinimumSize(kSmallestWindow);
    layout();
}

void WindowLayout::layout() {
    // Limits the width for this layout only. `sidebarWidth_` stays as it was, so a sidebar
    // squeezed by a narrow window gets its width back when the window grows.
    window_.arrange(!browserHidden(), allowedSidebarWidth(sidebarWidth_));
}

void WindowLayout::applyMode() {
    layout();
    window_.stage.video.setFocus();
    emit modeChanged();
}

void WindowLayout::setCompact(bool compact) {
    if (compact == compact_) {
        return;
    }
    // Read before the mode changes, because the layout gives the video another width and the fit
    // is meant to keep this one.
    const int videoWidth = window_.stage.video.width();
    compact_ = compact;
    if (!compact && mayChangeFrame()) {
        // Comes before the larger minimum is set. `setMinimumSize` would itself enlarge a small
        // window, and the growth would then no longer be centred.
        growForSidebar();
    }
    window_.setMinimumSize(compact ? kSmallestCompactWindow : kSmallestWindow);
    applyMode();
    if (videoAspect_ > 0) {
        videoWindowFitPending_ = true;
        // If the frame cannot change now, 0 makes the later fit use the width the video has by
        // then.
        pendingVideoWidth_ = mayChangeFrame() ? videoWidth : 0;
        fitVideoWindow();
    }
}

void WindowLayout::growForSidebar() {
    const QRect frame = window_.geometry();
    const QSize needed(sidebarWidth_ + Divider::kThickness + kNarrowestStage, 0);
    const QSize size = frame.size().expandedTo(needed).expandedTo(kSmallestWindow);
    // Grows evenly to both sides and keeps the top: from 480 to 820 wide, the left edge moves 170
    // to the left.
    window_.setGeometry({QPoint(frame.x() - (size.width() - frame.width()) / 2, frame.y()), size});
}

void WindowLayout::toggleBrowser() {
    if (videoFullscreen_) {
        fullscreen();
        // The mode may have been entered from compact, so leaving it alone would not always show
        // the browser.
        setCompact(false);
    } else {
        setCompact(!compact_);
    }
}

void WindowLayout::revealBrowser() {
    if (videoFullscreen_) {
        restoreVideoLayout();
    }
    setCompact(false);
}

void WindowLayout::fullscreen() {
    if (videoFullscreen_) {
        // A window that was in full screen before the video mode stays there.
        if (videoEnteredWindowFullscreen_) {
            window_.setFullScreen(false);
        }
        restoreVideoLayout();
        return;
    }
    // Must be read before `setFullScreen` below changes the answer.
    videoEnteredWindowFullscreen_ = !window_.isFullScreen();
    videoFullscreen_ = true;
    applyMode();
    window_.setFullScreen(true);
}

void WindowLayout::escape() {
    if (videoFullscreen_) {
        fullscreen();
    } else {
        window_.setFullScreen(false);
    }
}

void WindowLayout::restoreVideoLayout() {
    videoFullscreen_ = false;
    applyMode();
}

void WindowLayout::handleFullScreenSettled(bool fullScreen) {
    if (fullScreen) {
        enteredFullscreen_ = true;
        return;
    }
    exitedFullscreen_ = true;
    // Full screen can also end without a call to `fullscreen`, through the desktop for instance;
    // the video mode must not outlive it.
    if (videoFullscreen_) {
        restoreVideoLayout();
    }
    fitVideoWindow();
}

void WindowLayout::setSidebarWidth(int width) {
    sidebarWidth_ = allowedSidebarWidth(width);
    layout();
}

int WindowLayout::allowedSidebarWidth(int wanted) const {
    // The narrowest width is applied last and so wins. A window 820 wide allows 820 - 440 = 380;
    // one 600 wide would allow 160, but the result is 230 and the stage gets less than its own
    // minimum.
    return std::max(std::min({wanted, window_.width() - kNarrowestStage, kWidestSidebar}), kNarrowestSidebar);
}

void WindowLayout::forgetVideoShape(bool fitWhenKnown) {
    // With the shape at 0, the next one reported counts as new, even if it equals that of the file
    // before.
    videoAspect_ = 0;
    pendingVideoWidth_ = 0;
    videoWindowFitPending_ = fitWhenKnown;
}

void WindowLayout::updateVideoGeometry() {
    // The tracks are known before the playback is told whether the file is sound alone: a cover is no picture.
    const bool sound = playback_.audioOnly() || isAudioOnly(player_.current("track-list"));
    const double aspect = sound ? 0 : displayAspect(player_.current(kVideoShape).toMap());
    if (aspect == 0) {
        return;
    }
    // The tolerance keeps a repeated report of the same shape from undoing a size the user has
    // chosen since the last fit.
    if (std::abs(aspect - videoAspect_) > 1e-6) {
        videoAspect_ = aspect;
        videoWindowFitPending_ = true;
    }
    fitVideoWindow();
}

void WindowLayout::fitVideoWidth(int width) {
    videoWindowFitPending_ = true;
    pendingVideoWidth_ = width;
    fitVideoWindow();
}

void WindowLayout::fitVideoWindow() {
    // Returning here keeps the request and its width for the next try.
    if (!videoWindowFitPending_ || videoAspect_ <= 0 || videoFullscreen_ || !mayChangeFrame()) {
        return;
    }
    const QSize video = window_.stage.video.size();
    const int videoWidth = pendingVideoWidth_ > 0 ? pendingVideoWidth_ : video.width();
    // The request is used up, so later resizing by the user is left alone.
    videoWindowFitPending_ = false;
    pendingVideoWidth_ = 0;
    window_.setGeometry(fittedFrame({
        .frame = window_.geometry(),
        .video = video,
        .minimum = window_.minimumSize(),
        .screen = window_.screen()->availableGeometry() - kScreenMargins,
        .aspect = videoAspect_,
        .videoWidth = static_cast<double>(videoWidth),
    }));
}

bool WindowLayout::mayChangeFrame() const {
    return !window_.isFullScreen() && !window_.isMaximized() && !window_.windowFullscreenTransition() &&
           !frame_.inLiveResize();
}

}  // namespace tovrel::native
