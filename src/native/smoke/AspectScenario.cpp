/*
 * Drives the window through a fixed series of shapes and records whether it follows the video.
 * Each step waits for a state, notes its checks and calls the next, from the direct open through
 * the browser toggle, a manual resize and full screen to the exit. Apart from a failed load, a
 * failed step does not stop the chain, so later checks are still recorded. The layout's aspect is
 * compared with the expected value as it is, the shape of the video view with the clamped one.
 */
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"
#include "native/smoke/WindowChecks.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// Wide enough for the rounding to whole pixels: 700 by 394 gives 1.7766 where 16:9 is 1.7778.
constexpr double kAspectTolerance = 0.005;
constexpr int kWidthTolerance = 2;

double clampedAspect(double aspect) {
    // The shape expected of the view when the video is extreme: 3.2 counts as 2.5 and 0.4 as 0.5.
    return std::clamp(aspect, 0.5, 2.5);
}

/// How the window follows the shape of the video: fitted at a direct open, with the browser shown and hidden again,
/// left alone after a manual resize, and fitted to a file that was opened in full screen once full screen ends.
///
/// Started with a local video as the launch target. TOVREL_EXPECT_ASPECT is its shape, TOVREL_ASPECT_NEXT_FILE the file
/// opened in full screen (else the launch target again), TOVREL_ASPECT_NEXT_RATIO that one's shape (else the same).
class AspectScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks();
        expected_ = smokeNumber("TOVREL_EXPECT_ASPECT");
        const double next = smokeNumber("TOVREL_ASPECT_NEXT_RATIO");
        // Zero stands for no ratio of its own, so the first video's shape is expected again.
        nextExpected_ = next == 0 ? expected_ : next;
        smoke_.smokeWaitFor(
            8s,
            [this] {
                // Sizes read while a fit is still pending would be those from before it.
                return ui_.playback.loaded() && ui_.playback.position() > 0.05 && ui_.layout.videoAspect() > 0 &&
                       !ui_.layout.videoWindowFitPending();
            },
            [this](bool loaded) { checkDirectOpen(loaded); });
    }

private:
    void checkDirectOpen(bool loaded) {
        // The checks up to the test of the load are recorded even when loading failed; the steps
        // after it need a video.
        smoke_.recordBool("loaded", loaded);
        smoke_.recordInt("display_aspect", std::abs(ui_.layout.videoAspect() - expected_) <= kAspectTolerance);
        smoke_.recordInt("direct_open_fits", ui_.layout.compact() && aspectSmokeWindowFits());
        smoke_.recordBool("fits_screen", onScreen());
        logLine(QString::asprintf("Aspect %.6f expected %.6f frame=%s video=%s", ui_.layout.videoAspect(), expected_,
                                  qPrintable(frameText()), qPrintable(sizeText(video().size()))));
        if (!loaded) {
            smoke_.finishAspectSmoke();
            return;
        }
        smoke_.recordBool("initial_frame_saved", aspectSmokeCapture("initial.png"));
        const QPoint origin = window().geometry().topLeft();
        // Sets a known size in the video's shape, 700 by 394 for 16:9, before the browser is
        // opened.
        window().setGeometry({origin, QSize(700, qRound(700 / clampedAspect(expected_)))});
        ui_.window.stage.controls.browserButton.click();
        smoke_.recordInt("expanded_on_screen", !ui_.layout.compact() && onScreen());
        smoke_.recordInt("saved_sidebar_width_restored",
                         std::abs(ui_.window.sidebar.width() - ui_.layout.sidebarWidth()) <= kWidthTolerance);
        logLine("Expanded frame=" + frameText() + " video=" + sizeText(video().size()));
        if (conditionalChecks()) {
            smoke_.recordBool("expanded_video_fits", aspectSmokeWindowFits());
        }

        // Taken with the browser open, to compare with the width after it is closed.
        const int widthBefore = video().width();
        ui_.window.stage.controls.browserButton.click();
        smoke_.recordInt("collapse_fits", ui_.layout.compact() && aspectSmokeWindowFits());
        logLine("Collapsed frame=" + frameText() + " video=" + sizeText(video().size()));
        if (conditionalChecks()) {
            smoke_.recordInt("collapse_keeps_picture_width",
                             std::abs(video().width() - widthBefore) <= kWidthTolerance);
        }

        // The shape is about 1.42, well away from 16:9, so for such a video a fit at this point
        // would show as a changed frame.
        window().setGeometry({window().geometry().topLeft(), QSize(740, 520)});
        // Read back from the window, which may settle on another size than the one asked for.
        const QRect resized = window().geometry();
        smoke_.after(400ms, [this, resized] { checkManualResize(resized); });
    }

    void checkManualResize(const QRect& resized) {
        // Asks for the geometry to be worked out again; the window must come through it unchanged.
        ui_.layout.updateVideoGeometry();
        smoke_.recordBool("manual_resize_is_preserved", window().geometry() == resized);
        logLine(QString::asprintf("Before fullscreen: key=%d active=%d visible=%d transition=%d style=%lu frame=%s",
                                  window().isActiveWindow(), QGuiApplication::focusWindow() != nullptr,
                                  window().isVisible(), ui_.window.windowFullscreenTransition(), style(),
                                  qPrintable(frameText())));
        ui_.layout.fullscreen();
        smoke_.smokeWaitFor(
            4s, [this] { return window().isFullScreen() && !ui_.window.windowFullscreenTransition(); },
            [this](bool entered) { openInFullScreen(entered); });
    }

    void openInFullScreen(bool entered) {
        logLine(QString::asprintf("After entering fullscreen: entered=%d transition=%d style=%lu frame=%s", entered,
                                  ui_.window.windowFullscreenTransition(), style(), qPrintable(frameText())));
        const QRect fullScreen = window().geometry();
        // The next file may be the launch target again, and then load state and aspect are already
        // as awaited. The changed session is what tells the new playback from the old one, so it
        // is noted before the open.
        const QString session = ui_.playback.playbackSession();
        const QString next = qEnvironmentVariableIsSet("TOVREL_ASPECT_NEXT_FILE")
                                 ? qEnvironmentVariable("TOVREL_ASPECT_NEXT_FILE")
                                 : smoke_.options().initial;
        ui_.opener.openExternalTarget(next);
        smoke_.smokeWaitFor(
            8s,
            [this, session] {
                return ui_.playback.loaded() && ui_.playback.playbackSession() != session &&
                       std::abs(ui_.layout.videoAspect() - nextExpected_) <= kAspectTolerance;
            },
            [this, entered, fullScreen](bool played) {
                // In full screen the fit has to wait: the geometry must be unchanged and the fit
                // still pending.
                smoke_.recordInt("finder_open_in_fullscreen", entered && played && window().geometry() == fullScreen &&
                                                                  ui_.layout.videoWindowFitPending());
                // The same call as before now leaves full screen, and the wait goes on until the
                // pending fit is done.
                ui_.layout.fullscreen();
                smoke_.smokeWaitFor(
                    4s,
                    [this] {
                        return !window().isFullScreen() && !ui_.window.windowFullscreenTransition() &&
                               !ui_.layout.videoWindowFitPending();
                    },
                    [this](bool exited) { checkFullScreenExit(exited); });
            });
    }

    void checkFullScreenExit(bool exited) {
        logLine(QString::asprintf("After leaving fullscreen: exited=%d transition=%d pending=%d style=%lu frame=%s",
                                  exited, ui_.window.windowFullscreenTransition(), ui_.layout.videoWindowFitPending(),
                                  style(), qPrintable(frameText())));
        smoke_.recordInt("fullscreen_exit_fits_new_video", exited && ui_.layout.compact() && aspectSmokeWindowFits());
        smoke_.recordBool("final_frame_saved", aspectSmokeCapture("playback.png"));
        smoke_.finishAspectSmoke();
    }

    /// The video view has the shape of the picture.
    bool aspectSmokeWindowFits() {
        const QSize size = video().size();
        // Uses the layout's current aspect, so it serves both files. The height is tested first,
        // since a view without height would mean a division by zero.
        return size.height() > 0 && std::abs(double(size.width()) / size.height() -
                                             clampedAspect(ui_.layout.videoAspect())) <= kAspectTolerance;
    }

    /// Writes the video's current frame; false when there is none.
    bool aspectSmokeCapture(const QString& name) { return smoke_.saveImage(video().copyFrame(), name); }

    bool onScreen() {
        // The available geometry leaves out areas the desktop keeps for itself, and the frame
        // geometry includes the window's decoration. Without a screen the check fails.
        const QScreen* screen = window().screen();
        return screen && screen->availableGeometry().contains(window().frameGeometry());
    }

    // Upright and very wide videos are left out: at 0.56 or 2.6 neither the expanded fit nor the
    // kept width is recorded.
    bool conditionalChecks() const { return expected_ >= 1 && expected_ <= 2.5; }
    MainWindow& window() { return ui_.window; }
    TovrelVideo& video() { return ui_.window.stage.video; }
    QString frameText() { return rectText(window().frameGeometry()); }
    // Cast to match %lu in the log lines.
    unsigned long style() { return static_cast<unsigned long>(window().windowState().toInt()); }

    double expected_ = 0;
    double nextExpected_ = 0;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeAspectScenario(SmokeHarness& smoke) {
    return std::make_unique<AspectScenario>(smoke);
}

}  // namespace tovrel::native
