/*
 * Measures the window's parts half a second after the start and records whether sizes, positions
 * and visibility are as expected with nothing open. A single pass in measure() does it all:
 * geometry is read, logged and saved as a picture first, and the browser button is clicked only
 * afterwards, because the clicks change the layout being measured.
 */
#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"
#include "native/smoke/WindowChecks.h"
#include "native/widgets/Frames.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// The layout of the empty window, started without a target: the browser, the welcome, the reachable controls and the
/// toolbar's band, and that hiding and showing the browser gives the same content back.
class EmptyWindowScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks();
        // A fixed delay, not a condition: whatever layout stands after 500 ms is what gets
        // measured.
        smoke_.after(500ms, [this] { measure(); });
    }

private:
    void measure() {
        MainWindow& window = ui_.window;
        Stage& stage = window.stage;
        const QRect content = contentLayoutRect(window);

        smoke_.recordInt("empty_launch_shows_browser", window.isVisible() && !ui_.layout.compact() &&
                                                           !window.split.isHidden() && window.sidebar.width() > 200 &&
                                                           window.sidebar.height() > 400);
        // split.y() is relative to its parent, so this comparison holds only while that parent's
        // origin is the window's own.
        smoke_.recordInt("content_fills_below_toolbar", std::abs(window.split.y() - content.top()) <= 1 &&
                                                            stage.width() > 400 && stage.height() > 400);
        smoke_.recordInt("welcome_is_visible", welcomeShows() && stage.emptyTitle.width() > 100);
        Button& browserButton = stage.controls.browserButton;
        // childAt() takes window coordinates and returns the visible child on top at that point. A
        // widget covering the button's centre would be returned instead, and the check would fail.
        const QWidget* hit = window.childAt(frameInWindow(browserButton).center());
        smoke_.recordInt("playback_controls_reachable", !stage.controls.isHidden() && hit == &browserButton);
        smoke_.recordBool("toolbar_buttons_reachable", toolbarSmokeFits(window));

        const int band = content.top();
        const QRect connect = frameInWindow(window.toolbar.connectButton);
        // With a window 1200 wide and the button at x 1060, 100 wide, this gives 40, inside the 20
        // to 60 allowed below.
        const int padding = window.width() - (connect.x() + connect.width());
        smoke_.recordInt("roomier_titlebar", band >= 48 && band <= 60);
        smoke_.recordInt("toolbar_right_padding", padding >= 20 && padding <= 60);

        logLine(QString("Empty launch: content=%1 split=%2 stage=%3")
                    .arg(rectText(content), rectText(window.split.geometry()), rectText(stage.geometry())));
        logLine(QString::asprintf("Toolbar height=%.1f right padding=%.1f", double(band), double(padding)));
        smoke_.saveInterfaceSnapshot("empty-window.png");

        browserButton.click();
        browserButton.click();
        // Both clicks are handled before this line, and only the state after the second one is
        // checked.
        smoke_.recordInt("empty_browser_toggle_restores_content",
                         !ui_.layout.compact() && window.split.height() > 400 && welcomeShows());
        smoke_.finishAspectSmoke();
    }

    // The title's geometry is in its parent's coordinates and stage.rect() starts at zero, so the
    // title must be a direct child of the stage. One that sticks out even partly fails.
    bool welcomeShows() const {
        const Stage& stage = ui_.window.stage;
        return !stage.emptyTitle.isHidden() && stage.rect().contains(stage.emptyTitle.geometry());
    }
};

}  // namespace

std::unique_ptr<SmokeScenario> makeEmptyWindowScenario(SmokeHarness& smoke) {
    return std::make_unique<EmptyWindowScenario>(smoke);
}

}  // namespace tovrel::native
