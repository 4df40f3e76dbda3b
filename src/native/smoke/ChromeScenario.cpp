/*
 * Plays a fixed timeline of user input against the overlay chrome and records what is visible at
 * each point. The timers of the steps are all set in start, so a step does not wait for the one
 * before but relies on the state it left: compact or expanded, paused or playing. Idle time is
 * part of the script, since the chrome is expected to hide between some steps. Beside the
 * timeline, two fade signals trigger probeFade, which looks into a running fade and interrupts it.
 * Moving a step or adding input shifts the idle time of those after it.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"
#include "native/smoke/SmokeSwitches.h"
#include "native/widgets/Fade.h"
#include "native/widgets/Frames.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short enough to catch a fade halfway, when the opacity is neither 0 nor 1.
constexpr auto kProbeDelay = 60ms;
// Leaves time for a fade that was not really stopped to show itself after the reveal.
constexpr auto kInterruptedProbeDelay = 300ms;
constexpr double kQuietAlpha = 0.55;

bool between(double value, double low, double high) {
    // Both ends are excluded, so a view fully shown or fully transparent does not count as fading.
    return value > low && value < high;
}

/// The opacity with which the view is drawn, its own and that of the views that hold it.
double drawnAlpha(const QWidget& view) {
    double alpha = 1;
    for (const QWidget* layer = &view; layer; layer = layer->parentWidget()) {
        // The factors multiply: 0.5 in a parent drawn at 0.8 gives 0.4, and one layer at 0 makes
        // the whole 0.
        alpha *= alphaOf(*layer);
    }
    return alpha;
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

/// The overlay chrome over the video on a fixed timeline: idle hiding, reveal by the pointer, the fades and how a
/// reveal interrupts them, the quiet of a seek by time, the statistics, the control bar's buttons and the full-screen
/// and browser toggles.
///
/// Points are given from the bottom left of the window, the way the pointer is kept, and turned into the window's
/// coordinates where they are used.
class ChromeScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        // Entered as false at the start, because a probe runs only when its fade begins; a fade
        // that does not come thus leaves its checks failed.
        QJsonObject preset;
        for (const char* kind : {"chrome", "thumbnail"}) {
            for (const char* check :
                 {"_fade_reveals_instantly", "_fades_on_short_timer", "_interrupted_fade_stays_visible"}) {
                preset.insert(QString(kind) + check, false);
            }
        }
        preset.insert("title_and_buttons_fade", false);
        preset.insert("title_backdrop_fades", false);
        smoke_.beginChecks(preset);
        online_ = initial().startsWith("http");
        smokePointer_ = {450, 550};
        // The chrome gets a known pointer position before the first step; idle later sends the
        // same point as an event.
        ui_.chrome.simulatePointer(smokePointer_);

        connect(&ui_.chrome, &OverlayChrome::seekFadeStarted, this, [this] {
            // The flag is cleared as it is read, so an armed probe runs once and the later fades
            // of the scenario pass unprobed.
            if (std::exchange(probeThumbnailFade_, false)) {
                probeFade(ui_.window.stage.seekPanel, false);
            }
        });
        connect(&ui_.chrome, &OverlayChrome::chromeFadeStarted, this, [this] {
            if (std::exchange(probeChromeFade_, false)) {
                probeFade(ui_.window.stage.controls, true);
            }
        });

        // Starts the probes. With idle times of 0.65 and 1.2 seconds the panel fades at about 2.65
        // and is revealed at 2.71, the controls fade at 3.91 and are revealed at 3.97, and from
        // 5.17 on the chrome fades unprobed, in time for idle at 6.
        smoke_.after(2s, [this] {
            probeThumbnailFade_ = true;
            ui_.chrome.allowSeekPanel();
            ui_.chrome.showVideoControls();
        });
        smoke_.after(6s, [this] { idle(); });
        smoke_.after(6500ms, [this] { revealed(); });
        smoke_.after(7s, [this] { expanded(); });
        smoke_.after(10s, [this] { expandedIdle(); });
        smoke_.after(11s, [this] { timeSeeks(); });
        smoke_.after(11500ms, [this] { seekSettled(); });
        smoke_.after(14s, [this] { pausedIdle(); });
        smoke_.after(15s, [this] { resumed(); });
        smoke_.after(19s, [this] { fullScreen(); });
        smoke_.after(20s, [this] { finish(); });
    }

private:
    MainWindow& window() { return ui_.window; }
    Stage& stage() { return ui_.window.stage; }
    ControlBar& controls() { return ui_.window.stage.controls; }
    Playback& playback() { return ui_.playback; }

    QString initial() const {
        const LaunchOptions& options = smoke_.options();
        // The smoke target goes before the ordinary launch target when both are given.
        return options.smoke.isEmpty() ? options.initial : options.smoke;
    }

    /// A point measured from the bottom left of the window, in the window's coordinates.
    QPoint inWindow(QPoint fromBottomLeft) const {
        // In a window 650 high, the point 450, 550 becomes 450, 100.
        return {fromBottomLeft.x(), ui_.window.height() - fromBottomLeft.y()};
    }

    // Called when the fade starts. Looks at the view after a short delay, reveals it, checks that
    // it is whole at once, and looks again later in case the old fade still ran on. The thumbnail
    // probe then arms the chrome probe, so that the chrome is probed on a fade after this reveal.
    void probeFade(QWidget& view, bool chrome) {
        // Taken now and not in the timer, so the probe delay is not counted as idle time.
        const double idle = seconds(Clock::now() - ui_.chrome.lastInteraction());
        const double expected = chrome ? 1.2 : 0.65;
        const QString kind = chrome ? "chrome" : "thumbnail";
        smoke_.after(kProbeDelay, [this, &view, chrome, idle, expected, kind] {
            const double opacity = drawnAlpha(view);
            // The fade must have begun within 0.3 seconds after the limit: 0.65 to 0.95 for the
            // thumbnails, 1.2 to 1.5 for the chrome.
            smoke_.recordInt(kind + "_fades_on_short_timer",
                             !view.isHidden() && between(opacity, 0, 1) && idle >= expected && idle < expected + 0.3);
            if (chrome) {
                const double title = drawnAlpha(window().overlayTitle);
                const double close = drawnAlpha(window().windowButtons.closeButton);
                const double backdrop = drawnAlpha(window().titleBackdrop);
                smoke_.recordInt("title_and_buttons_fade", between(title, 0, 1) && between(close, 0, 1));
                // Title and backdrop must fade in step, with at most 0.05 between them.
                smoke_.recordInt("title_backdrop_fades", !window().titleBackdrop.isHidden() &&
                                                             between(backdrop, 0, 1) &&
                                                             std::abs(backdrop - title) <= 0.05);
            }
            logLine(QString::asprintf("%s fade opacity=%.3f idle=%.3f", qPrintable(kind), opacity, idle));
            ui_.chrome.showVideoControls();
            // Checked in the same call as the reveal, so a reveal that faded in gradually would
            // fail.
            smoke_.recordInt(kind + "_fade_reveals_instantly", !view.isHidden() && drawnAlpha(view) == 1 &&
                                                                   !ui_.chrome.chromeFading() &&
                                                                   !ui_.chrome.seekFading());
            if (!chrome) {
                probeChromeFade_ = true;
            }
            smoke_.after(kInterruptedProbeDelay, [this, &view, kind] {
                smoke_.recordInt(kind + "_interrupted_fade_stays_visible", !view.isHidden() && drawnAlpha(view) == 1);
            });
        });
    }

    bool videoFillsStage() { return stage().video.geometry() == stage().rect(); }

    void idle() {
        smoke_.recordInt("compact_idle_hides_all_chrome", playback().loaded() && ui_.layout.compact() &&
                                                              controls().isHidden() && stage().seekPanel.isHidden() &&
                                                              window().overlayTitle.isHidden() &&
                                                              !window().windowButtons.closeButton.isVisible());
        smoke_.recordBool("idle_hides_title_backdrop", window().titleBackdrop.isHidden());
        // Equal heights of window and frame mean that the system adds no title bar.
        smoke_.recordInt("video_fills_window", videoFillsStage() && frameInWindow(stage()) == window().rect() &&
                                                   std::abs(window().height() - window().frameGeometry().height()) < 1);
        smoke_.saveInterfaceSnapshot("idle.png");
        // Sent last: revealed looks at the result half a second later, before the thumbnails' 0.65
        // seconds of idle time are over.
        postPointer(smokePointer_);
    }

    /// Through the application's queue, as the desktop hands it over.
    void postPointer(QPoint fromBottomLeft) {
        // Without a native window there is nothing to send to. The queue takes ownership of the
        // event and delivers it once control is back in the event loop.
        if (QWindow* handle = window().windowHandle()) {
            const QPoint location = inWindow(fromBottomLeft);
            QCoreApplication::postEvent(
                handle, new QMouseEvent(QEvent::MouseMove, location, location, window().mapToGlobal(location),
                                        Qt::NoButton, Qt::NoButton, Qt::NoModifier));
        }
    }

    void revealed() {
        const Panel& backdrop = window().titleBackdrop;
        const Label& title = window().overlayTitle;
        smoke_.recordInt("mouse_reveals_chrome", controls().isVisible() && title.isVisible() &&
                                                     drawnAlpha(title) == 1 &&
                                                     window().windowButtons.closeButton.isVisible());
        smoke_.recordInt("mouse_reveals_thumbnails",
                         !ui_.seekPanel.seekCards().isEmpty() && stage().seekPanel.isVisible());
        // Qt stacks children in the order of this list, so the backdrop must come after the split
        // to lie above it.
        const QObjectList& layers = window().children();
        smoke_.recordInt("translucent_title_backdrop", backdrop.isVisible() && drawnAlpha(backdrop) == 1 &&
                                                           backdrop.color().alphaF() >= 0.65 &&
                                                           backdrop.color().alphaF() < controls().color().alphaF() &&
                                                           backdrop.geometry().contains(title.geometry()) &&
                                                           layers.indexOf(&backdrop) > layers.indexOf(&window().split));
        // The point lies 3 pixels below the window's top edge. childAt skips views that are
        // transparent to the mouse, so it has to find the video there.
        smoke_.recordInt("title_backdrop_passes_input",
                         window().childAt(inWindow({90, window().height() - 3})) == &stage().video);
        smoke_.saveInterfaceSnapshot("revealed.png");

        // The backdrop must still be seen against the lightest picture.
        Panel light(Qt::white);
        stage().addCover(light);
        // Beneath the placeholder, so that what is stacked higher still shows against the white.
        light.stackUnder(&stage().airplayPlaceholder);
        light.show();
        smoke_.saveInterfaceSnapshot("light-title.png");
        light.hide();

        window().resize(1000, 650);
        smoke_.recordBool("resize_keeps_video_full_size", videoFillsStage());
        controls().browserButton.click();
    }

    void expanded() {
        smoke_.recordInt("statistics_preference_loaded",
                         ui_.statistics.showStatistics() == smokeTrue("TOVREL_EXPECT_STATISTICS") &&
                             ui_.menu.statisticsMenuItem.isChecked() == ui_.statistics.showStatistics());
        const QSize sizes[] = {controls().playButton.size(), controls().browserButton.size(),
                               controls().resilientButton.size()};
        const QRect browser = controls().browserButton.geometry();
        // The count of 10 covers the bar's direct children, so a control added to the bar changes
        // this check.
        smoke_.recordInt("slim_controls_no_footer",
                         controls().height() == ControlBar::kHeight &&
                             window().split.geometry().bottom() == window().rect().bottom() &&
                             controls().findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() == 10);
        smoke_.recordInt("translucent_controls", std::abs(controls().color().alphaF() - 0.8) < 0.001);
        smoke_.recordInt("original_button_sizes_tighter_gaps",
                         sizes[0].width() == 40 && sizes[1].width() == 36 && sizes[2].width() == 36 &&
                             controls().recordButton.x() == browser.x() + browser.width() + 2);
        // Turned on when the preference has it off, so that the label's visibility below depends
        // on the kind of video alone.
        if (!ui_.statistics.showStatistics()) {
            ui_.menu.statisticsMenuItem.trigger();
        }
        const Label& statistics = stage().bufferLabel;
        smoke_.recordInt("statistics_only_for_online_video", playback().onlineVideo() == online_ &&
                                                                 statistics.isVisible() == online_ &&
                                                                 ui_.statistics.showStatistics());
        // Neither this desktop's hardware decoder nor the other platform's may be named.
        smoke_.recordInt("statistics_omit_decoder",
                         !statistics.text().contains("vaapi") && !statistics.text().contains("videotoolbox"));
        // Mapped into the stage's coordinates, the ones the label's geometry uses.
        const QRect panel(stage().seekPanel.mapTo(&stage(), QPoint()), stage().seekPanel.size());
        smoke_.recordInt("statistics_clear_of_thumbnails", !online_ || !panel.intersects(statistics.geometry()));

        Button& resilient = controls().resilientButton;
        resilient.click();
        smoke_.recordInt("resilient_icon_toggles_on", resilient.isChecked() && resilient.title().isEmpty() &&
                                                          resilient.parentWidget() == &controls());
        // For a local video this click turns the mode off. Online it leads to the third state,
        // mode 2 with a blue tint, and one more click is needed.
        resilient.click();
        if (online_) {
            smoke_.recordInt("full_download_mode_is_third_state",
                             ui_.bufferModes.bufferMode() == 2 && resilient.tint() == theme::systemBlue());
            resilient.click();
        }
        smoke_.recordInt("resilient_icon_toggles_off", !resilient.isChecked());
    }

    void expandedIdle() {
        // Three seconds have passed since the last click, well beyond the 1.2 after which the
        // compact chrome fades; expanded, the controls must still be there.
        smoke_.recordInt("expanded_chrome_stays_visible",
                         !ui_.layout.compact() && controls().isVisible() && window().toolbar.header.isVisible() &&
                             window().split.isVisible() && window().overlayTitle.isHidden() &&
                             window().toolbar.isVisible() && window().windowFlags().testFlag(Qt::FramelessWindowHint));
        smoke_.recordBool("expanded_hides_title_backdrop", window().titleBackdrop.isHidden());
        smoke_.saveInterfaceSnapshot("expanded-idle.png");
        controls().browserButton.click();
        // Paused, so that the position stands still for the sums in timeSeeks and pausedIdle finds
        // a paused video.
        playback().setPaused(true);
    }

    bool seekPanelHidden() { return stage().seekPanel.isHidden(); }
    bool pendingNear(double target) { return std::abs(playback().pendingSeek() - target) < 0.01; }

    void timeSeeks() {
        // A seek still pending is the base when there is one, since the next press adds to its
        // target. From 10 the expected targets are 70, 65, 75 and 15: a minute on, 5 seconds back,
        // twice 5 on, a minute back.
        const double from = playback().seekPending() ? playback().pendingSeek() : playback().position();
        smoke_.smokeArrow(Qt::Key_Right, Qt::AltModifier);
        smoke_.recordInt("minute_seek_is_quiet", seekPanelHidden() && controls().isVisible() &&
                                                     std::abs(drawnAlpha(controls()) - kQuietAlpha) < 0.001 &&
                                                     pendingNear(from + 60));
        smoke_.smokeArrow(Qt::Key_Left);
        smoke_.recordInt("arrow_seek_is_quiet",
                         seekPanelHidden() && ui_.chrome.quietChrome() && pendingNear(from + 55));
        smoke_.smokeArrow(Qt::Key_Right);
        smoke_.smokeArrow(Qt::Key_Right);
        smoke_.recordInt("repeated_seek_accumulates", seekPanelHidden() && pendingNear(from + 65));
        smoke_.smokeArrow(Qt::Key_Left, Qt::AltModifier);
        smoke_.recordInt("minute_back_is_quiet", seekPanelHidden() && pendingNear(from + 5));
        smoke_.saveInterfaceSnapshot("time-seek.png");
    }

    void seekSettled() {
        // Half a second after the last key the thumbnails must still be hidden and the chrome
        // quiet.
        smoke_.recordInt("seek_completion_keeps_thumbnails_hidden", seekPanelHidden() && ui_.chrome.quietChrome());
        const QPoint location = inWindow({460, 400});
        const QMouseEvent moved(QEvent::MouseMove, location, location, window().mapToGlobal(location), Qt::NoButton,
                                Qt::NoButton, Qt::NoModifier);
        // Handed over directly and not through the queue, so the effect can be checked on the next
        // line.
        ui_.chrome.pointerEvent(moved);
        smoke_.recordInt("mouse_restores_full_controls",
                         stage().seekPanel.isVisible() && drawnAlpha(controls()) == 1 && !ui_.chrome.quietChrome());
        // The shortcut for buffered points, with Command on macOS, where Qt calls that key
        // Control. Unlike a seek by time it has to keep the panel, which seekBuffered allows
        // first.
        smoke_.smokeArrow(Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
        smoke_.recordInt("thumbnail_shortcut_keeps_previews",
                         stage().seekPanel.isVisible() && !ui_.chrome.quietChrome());
        window().resize(480, 300);
        const QRect bar = controls().rect();
        // Controls may hide when room is short; those still shown must lie wholly inside the bar.
        const bool inside = std::ranges::all_of(
            controls().findChildren<QWidget*>(Qt::FindDirectChildrenOnly),
            [&](const QWidget* view) { return view->isHidden() || bar.contains(view->geometry()); });
        const QRect slider = controls().seekSlider.geometry();
        smoke_.recordBool("controls_fit_narrow_window",
                          slider.x() + slider.width() <= controls().timeLabel.x() && inside);
        smoke_.saveInterfaceSnapshot("narrow-controls.png");
    }

    void pausedIdle() {
        smoke_.recordInt("paused_video_hides_chrome",
                         playback().paused() && playback().loaded() && controls().isHidden());
        if (QWindow* handle = window().windowHandle()) {
            // Press and release go through the queue like real keys; resumed checks their effect a
            // second later.
            QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        }
    }

    void resumed() {
        smoke_.recordInt("keyboard_reveals_and_resumes", !playback().paused() && controls().isVisible());
        // Turns full screen on. The next step comes four seconds later, which leaves time for the
        // change and for the controls to hide again.
        ui_.layout.fullscreen();
    }

    void fullScreen() {
        smoke_.recordInt("fullscreen_hides_controls", ui_.layout.videoFullscreen() && controls().isHidden());
        // The same call turns full screen off; finish looks at the result one second later.
        ui_.layout.fullscreen();
    }

    void finish() {
        smoke_.recordInt("fullscreen_restores_compact_layout",
                         ui_.layout.compact() && !ui_.layout.videoFullscreen() && videoFillsStage());
        // Brings the browser back by key, where the steps before used the button.
        smoke_.smokeKey(Qt::Key_B, Qt::ControlModifier);
        smoke_.recordInt("command_b_restores_browser",
                         !ui_.layout.compact() && window().toolbar.header.isVisible() && controls().isVisible());
        smoke_.recordInt("playback_keeps_running",
                         playback().loaded() && !playback().paused() && playback().position() > 5);
        smoke_.finishAspectSmoke();
    }

    bool online_ = false;
    /// From the bottom left of the window.
    QPoint smokePointer_;
    bool probeThumbnailFade_ = false;
    bool probeChromeFade_ = false;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeChromeScenario(SmokeHarness& smoke) {
    return std::make_unique<ChromeScenario>(smoke);
}

}  // namespace tovrel::native
