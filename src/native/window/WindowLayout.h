#pragma once

#include <QObject>

namespace tovrel::native {

class MainWindow;
class Playback;
class Player;
class WindowFrame;

/// The display modes of the main window, and its fit to the shape of the video.
///
/// The window is normal, compact (no toolbar and no sidebar) or in the full-window video mode, which normally goes with
/// full screen and leaves `compact` as it was.
class WindowLayout : public QObject {
    Q_OBJECT

public:
    WindowLayout(MainWindow& window, WindowFrame& frame, Player& player, Playback& playback);

    void layout();

    bool compact() const { return compact_; }
    bool videoFullscreen() const { return videoFullscreen_; }
    bool browserHidden() const { return compact_ || videoFullscreen_; }

    void setCompact(bool compact);
    void toggleBrowser();
    /// Goes to the normal mode from either of the others, and leaves full screen as it is.
    void revealBrowser();
    /// Enters or leaves the full-window video mode.
    void fullscreen();
    /// Leaves the full-window video mode, else full screen.
    void escape();

    /// The sidebar's width, which it keeps while it is hidden.
    int sidebarWidth() const { return sidebarWidth_; }
    /// Moves the divider, as far as its limits allow.
    void setSidebarWidth(int width);

    /// Reads the video's shape from the player, and fits the window to it if it is new.
    void updateVideoGeometry();
    /// Fits the window to the video's shape with the video that wide, as far as the limits allow.
    void fitVideoWidth(int width);
    /// Width over height; 0 when unknown.
    double videoAspect() const { return videoAspect_; }
    /// A fit waits for the shape to be known, or for full screen or a drag of the window's edge to end.
    bool videoWindowFitPending() const { return videoWindowFitPending_; }

    /// The window has done so at least once.
    bool enteredFullscreen() const { return enteredFullscreen_; }
    bool exitedFullscreen() const { return exitedFullscreen_; }

signals:
    /// `compact` or `videoFullscreen` has changed.
    void modeChanged();

private:
    void applyMode();
    void restoreVideoLayout();
    void handleFullScreenSettled(bool fullScreen);
    void growForSidebar();
    void forgetVideoShape(bool fitWhenKnown);
    void fitVideoWindow();
    /// False while the desktop decides the window's frame.
    bool mayChangeFrame() const;
    int allowedSidebarWidth(int wanted) const;

    MainWindow& window_;
    WindowFrame& frame_;
    Player& player_;
    Playback& playback_;

    bool compact_ = false;
    bool videoFullscreen_ = false;
    /// Entering the full-window video mode also entered full screen, so leaving it leaves both.
    bool videoEnteredWindowFullscreen_ = false;
    bool enteredFullscreen_ = false;
    bool exitedFullscreen_ = false;
    int sidebarWidth_;

    double videoAspect_ = 0;
    bool videoWindowFitPending_ = false;
    /// The width to give the video at the next fit; 0 keeps the one it has then.
    int pendingVideoWidth_ = 0;
};

}  // namespace tovrel::native
