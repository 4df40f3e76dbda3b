#pragma once

#include <QTimer>

#include "native/window/Divider.h"
#include "native/window/Sidebar.h"
#include "native/window/Stage.h"
#include "native/window/Toolbar.h"
#include "native/window/WindowButtons.h"

namespace tovrel::native {

/// The one main window: its views, its title, and whether it is in full screen. `WindowLayout` decides what shows.
///
/// No view ever changes its parent, which would cost the video its OpenGL context. The stage fills the window when the
/// toolbar and the sidebar are hidden.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitleBackdropHeight = 28;

    MainWindow();

    /// Places the views, with the toolbar and the sidebar or without them.
    void arrange(bool browserShown, int sidebarWidth);
    /// The height of the strip by which the window is dragged; 0 when there is none.
    int titleBandHeight() const;

    void setSourceLabel(const QString& label);
    /// Names the playing file in the title and the header. When empty, the header names the source.
    void setMediaTitle(const QString& title);

    void bringToFront();
    void setFullScreen(bool fullScreen);
    /// The state of full screen flips at once, and the window's new size follows some time later.
    bool windowFullscreenTransition() const { return transitionTimer_.isActive(); }

    /// Sidebar, divider and stage, side by side.
    QWidget split{this};
    Sidebar sidebar{&split};
    Stage stage{&split};
    Divider divider{&split};
    Toolbar toolbar{this};
    Panel titleBackdrop{theme::white(0.07, 0.7), this};
    Label overlayTitle{{}, theme::font(13), theme::brightText(), this};
    WindowButtons windowButtons{this};

signals:
    void resized();
    void deactivated();
    /// A transition into or out of full screen has ended, whoever asked for it.
    void fullScreenSettled(bool fullScreen);
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString sourceLabel_ = "Remote video, within reach.";
    QTimer transitionTimer_;
};

}  // namespace tovrel::native
