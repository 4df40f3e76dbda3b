/*
 * Drives the real speed slider, button and popover with synthetic events and records, check by
 * check, whether the control and the player agree. The steps form one chain, passed on through the
 * callbacks of smokeWaitFor(), after(), drag() and measure(), so start() returns before the checks
 * are done. Later steps build on what earlier ones leave behind: the open popover, the paused
 * playback, the last dragged speed and the narrow window, so their order matters. The callbacks
 * hold `this`, so the scenario has to live until finishAspectSmoke() is called.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"
#include "native/speed/Speeds.h"
#include "native/waveform/TovrelWaveformView.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// All four are exact in binary, so walkStops() can compare the control's own values with ==.
constexpr double kCommonSpeeds[] = {1, 1.25, 1.5, 2};
/// A drag ends this far beyond a common speed, and must still settle on it.
constexpr double kBesideStop = 0.02;
// Tighter than kBesideStop: a drag to 1.27 that doesn't settle on 1.25 is 0.02 off and fails.
constexpr double kSpeedTolerance = 0.001;
// Accepts 1.78 to 2.22 for 2× and 0.28 to 0.72 for 0.5×, so playback that stays at 1× fails both
// measurements.
constexpr double kMediaClockTolerance = 0.22;

// The bound itself is excluded, and a NaN on either side gives false.
bool near(double a, double b, double tolerance = kSpeedTolerance) {
    return std::abs(a - b) < tolerance;
}

/// The speed control from end to end: the popover and its range, the common speeds a drag settles on, free values,
/// the limits, arrow keys, that no change resumes playback, the control bar in narrow layouts, remote outputs at 1×,
/// the waveform at a speed, the media clock measured from the player, and the speed kept for the next file.
///
/// Started with a video of more than a minute as the launch target (TOVREL_SMOKE_SPEED).
class SpeedScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks({{"no_ui_errors", true}});
        smoke_.smokeWaitFor(
            12s, [this] { return ui_.playback.loaded() && ui_.playback.duration() > 60; },
            [this](bool loaded) { begin(loaded); });
    }

private:
    // Without a loaded file of more than a minute the run ends here, with `loaded` recorded as
    // false and none of the later checks entered.
    void begin(bool loaded) {
        smoke_.recordBool("loaded", loaded);
        if (!loaded) {
            smoke_.finishAspectSmoke();
            return;
        }
        smoke_.recordInt("default_1x", button().title() == "1×" && playerSpeed() == 1);
        smoke_.recordInt("audio_pitch_correction", ui_.player.read("audio-pitch-correction").toBool());
        ui_.playback.setPaused(true);
        smoke_.smokeWaitFor(
            3s, [this] { return ui_.playback.paused(); },
            [this](bool paused) {
                // Kept for keyAndIdle(): if the pause didn't arrive within 3 seconds, the check
                // that speed changes don't resume playback fails.
                pausedInTime_ = paused;
                button().click();
                smoke_.after(200ms, [this] { openSlider(); });
            });
    }

    void openSlider() {
        smoke_.recordInt("button_opens_slider",
                         speed().speedPopover().isVisible() && slider().minimum() == 0.5 && slider().maximum() == 3);
        // Entered before the first drag; drag() then records the same name again each time.
        smoke_.recordBool("audio_changes_only_on_release", true);
        walkStops(0);
    }

    // Takes one common speed per call and calls itself for the next once the player has followed
    // or 2 seconds have passed. The wait's result is ignored because the check reads the speeds
    // again. For 1.25 the drag ends at 1.27, and player, control and slider must all show 1.25.
    void walkStops(std::size_t index) {
        if (index == std::size(kCommonSpeeds)) {
            betweenAndBeyond();
            return;
        }
        const double stop = kCommonSpeeds[index];
        drag(stop + kBesideStop, [this, index, stop] {
            smoke_.smokeWaitFor(
                2s, [this, stop] { return near(playerSpeed(), stop); },
                [this, index, stop](bool) {
                    smoke_.recordInt(QString::asprintf("magnet_%gx", stop), near(playerSpeed(), stop) &&
                                                                                speed().playbackSpeed() == stop &&
                                                                                slider().value() == stop);
                    // Of the four common speeds this one gives the longest label.
                    if (stop == 1.25) {
                        smoke_.recordInt("fractional_button_label_fits", button().contentWidth() <= button().width());
                    }
                    walkStops(index + 1);
                });
        });
    }

    // The drags are nested because each must be judged before the next one moves the knob. The
    // last one, back to 1, sets the starting point for the arrow key in keyAndIdle().
    void betweenAndBeyond() {
        drag(2.37, [this] {
            // Any result between 2.35 and 2.39 passes; the nearest common speed, 2, is far outside
            // that.
            smoke_.recordInt("continuous_between_stops", near(speed().playbackSpeed(), 2.37, 0.02));
            drag(0.5, [this] {
                smoke_.recordInt("lower_limit", speed().playbackSpeed() == 0.5);
                drag(3, [this] {
                    smoke_.recordInt("upper_limit", speed().playbackSpeed() == 3);
                    drag(1, [this] { keyAndIdle(); });
                });
            });
        });
    }

    void keyAndIdle() {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider(), &right);
        // One key press from 1 has to land on 1.05, not be pulled back to 1.
        smoke_.recordInt("keyboard_escapes_magnet", near(speed().playbackSpeed(), 1.05));
        smoke_.recordInt("speed_does_not_unpause", pausedInTime_ && ui_.playback.paused());

        // Backdating the last interaction stands in for ten idle seconds. The popover is still
        // open from begin(), and that has to keep the controls from hiding or fading.
        ui_.chrome.setLastInteraction(OverlayChrome::Clock::now() - 10s);
        ui_.chrome.updateOverlayVisibility();
        smoke_.recordInt("popover_keeps_chrome_visible", ui_.window.stage.controls.isVisible() &&
                                                             ui_.chrome.chromeVisible() && !ui_.chrome.chromeFading());
        // Leaves the speed at 1.5, which narrowLayouts() expects to see on the button after the
        // remote output is switched off.
        drag(1.5, [this] {
            smoke_.saveImage(speed().speedPopover().grab().toImage(), "speed-popover.png");
            button().click();
            smoke_.recordInt("button_closes_popover", !speed().speedPopover().isVisible());
            narrowLayouts();
        });
    }

    void narrowLayouts() {
        ui_.layout.setCompact(true);
        ui_.window.setGeometry({ui_.window.geometry().topLeft(), QSize(480, 300)});
        ui_.layout.layout();
        ControlBar& controls = ui_.window.stage.controls;
        // QRect::right() is x + width - 1; this is the true edge, so a view at 10 that is 20 wide
        // ends at 30 and may touch a neighbour starting at 30.
        const auto right = [](const QWidget& view) { return view.geometry().x() + view.width(); };
        smoke_.recordInt("compact_controls_fit", right(controls.seekSlider) <= controls.timeLabel.x() &&
                                                     right(controls.timeLabel) <= controls.browserButton.x() &&
                                                     right(button()) <= controls.width() && button().height() == 28);
        smoke_.saveInterfaceSnapshot("speed-compact.png");

        // Only the bar is resized for this check, not the window. The layout() call after it lays
        // the interface out again before the next checks.
        controls.resize(440, ControlBar::kHeight);
        smoke_.recordInt("wide_sidebar_controls_fit", controls.timeLabel.isHidden() &&
                                                          right(controls.seekSlider) < controls.browserButton.x() &&
                                                          right(button()) <= 440);
        ui_.layout.layout();

        // The flag is set directly, so updateSpeedControls() has to be called after each change
        // for the button to follow. It must be cleared again before measure(), which needs the
        // local player to change speed.
        ui_.playback.setUsingAirPlay(true);
        speed().updateSpeedControls();
        smoke_.recordInt("remote_outputs_show_actual_1x", !button().isEnabled() && button().title() == "1×");
        ui_.playback.setUsingAirPlay(false);
        speed().updateSpeedControls();
        smoke_.recordInt("local_speed_retained_after_remote", button().isEnabled() && button().title() == "1.5×");

        TovrelWaveformView waveform;
        waveform.resize(300, 100);
        waveform.setPlaybackSpeed(2);
        waveform.updatePosition(10, 100, true);
        // Places the anchor one second in the past: from position 10 at 2× the middle of the view,
        // x 150 of 300, should now show 10 + 1 × 2 = 12. At 1× it would show 11, well outside the
        // tolerance of 0.1.
        waveform.setAnchoredAt(TovrelWaveformView::mediaClock() - 1);
        smoke_.recordInt("waveform_tracks_speed", near(waveform.timeAtPoint({150, 50}), 12, 0.1));
        waveform.updatePosition(12, 100, false);

        measure(2, [this] { measure(0.5, [this] { nextFile(); }); });
    }

    // Applies a speed, resumes playback and compares the advance of the player's position with
    // real time. The completion runs even when playback didn't start in time; the check is then
    // recorded as failed and the chain goes on. It is captured by value, as this method returns
    // before the timers fire.
    void measure(double target, std::function<void()> completion) {
        speed().applyPlaybackSpeed(target);
        ui_.playback.setPaused(false);
        smoke_.smokeWaitFor(
            4s, [this, target] { return !ui_.playback.paused() && near(playerSpeed(), target); },
            [this, target, completion](bool playing) {
                // The first sample is taken a little after the speed is reported, so the change
                // itself isn't part of the measured span.
                smoke_.after(350ms, [this, target, completion, playing] {
                    const double from = ui_.player.read("time-pos").toDouble();
                    const auto fromAt = std::chrono::steady_clock::now();
                    smoke_.after(1500ms, [this, target, completion, playing, from, fromAt] {
                        const double to = ui_.player.read("time-pos").toDouble();
                        // The measured time is used rather than the nominal 1500 ms, since a timer
                        // may fire late. A move from 10 to 13.2 in 1.6 seconds gives a rate of 2.
                        const double seconds =
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - fromAt).count();
                        const double rate = (to - from) / seconds;
                        logLine(QString::asprintf("Speed %g×: media clock %.3f×", target, rate));
                        smoke_.recordInt(QString::asprintf("media_clock_%gx", target),
                                         playing && near(rate, target, kMediaClockTolerance));
                        completion();
                    });
                });
            });
    }

    void nextFile() {
        speed().applyPlaybackSpeed(1.25);
        // Read before opening: the same target is opened again, and the old file may still count
        // as loaded, so only a different session shows that the new one has arrived.
        const QString session = ui_.playback.playbackSession();
        ui_.opener.openExternalTarget(smoke_.options().initial);
        smoke_.smokeWaitFor(
            10s, [this, session] { return ui_.playback.loaded() && ui_.playback.playbackSession() != session; },
            [this](bool played) {
                smoke_.recordInt("speed_survives_next_file", played && near(playerSpeed(), 1.25));
                smoke_.finishAspectSmoke();
            });
    }

    /// A drag of the knob from where it stands to the target, by the slider's own mouse handling. It starts once the
    /// player has taken the last speed applied, so that the speed at the press is the one in effect.
    void drag(double target, std::function<void()> completion) {
        // The wait's result isn't used: if the player hasn't followed in 2 seconds, the drag goes
        // ahead, and the comparison of both speeds with the one at the press fails. The completion
        // runs right after the release without waiting for the player, so a caller that checks the
        // player has to wait itself.
        smoke_.smokeWaitFor(
            2s, [this] { return near(playerSpeed(), speed().playbackSpeed()); },
            [this, target, completion](bool) {
                const double pressed = playerSpeed();
                // The press lands on the knob's present place, so the move that follows starts
                // from there.
                mouse(QEvent::MouseButtonPress, slider().value());
                mouse(QEvent::MouseMove, target);
                // Nothing may reach the player before the release.
                const bool unchanged = near(playerSpeed(), pressed) && near(speed().playbackSpeed(), pressed);
                onlyOnRelease_ = onlyOnRelease_ && unchanged;
                smoke_.recordInt("audio_changes_only_on_release", onlyOnRelease_);
                mouse(QEvent::MouseButtonRelease, target);
                completion();
            });
    }

    void mouse(QEvent::Type type, double value) {
        // The knob's centre is kept within the slider's width, and the event goes to half its
        // height.
        const QPointF at(std::clamp(slider().knobCenter(value), 0.0, double(slider().width())),
                         slider().height() / 2.0);
        // Qt reports the buttons still down after the event, so a release of the only button
        // carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, slider().mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent() returns after the slider has handled the event, which lets drag() read the
        // speeds straight after the move.
        QCoreApplication::sendEvent(&slider(), &event);
    }

    // The speed the player itself reports, as against the one the control holds in
    // playbackSpeed(); many checks compare the two.
    double playerSpeed() const { return ui_.player.read("speed").toDouble(); }
    SpeedControl& speed() { return ui_.speed; }
    TovrelSpeedSlider& slider() { return ui_.speed.speedSlider(); }
    Button& button() { return ui_.window.stage.controls.speedButton; }

    bool pausedInTime_ = false;
    /// Once a release finds the speed changed, the check stays failed.
    bool onlyOnRelease_ = true;
};

}  // namespace

// The class is local to this file, so this is how other code gets one; the checks begin with
// start().
std::unique_ptr<SmokeScenario> makeSpeedScenario(SmokeHarness& smoke) {
    return std::make_unique<SpeedScenario>(smoke);
}

}  // namespace tovrel::native
