/*
 * Works the equalizer with synthetic mouse events and compares what the editor shows, what the
 * settings hold and what the player's "af" text says. The steps are chained through smokeWaitFor()
 * callbacks, and each builds on the bands the previous one left. TOVREL_SMOKE_EQUALIZER selects
 * the short second run, and TOVREL_EQ_PRESET names the file that is saved and later loaded. Most
 * failed waits are only recorded; the run stops early if the audio does not load, the window does
 * not open or the bands do not reach the filter.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// Seconds of pointer movement timed by measurePreview().
constexpr auto kMeasuredDrag = 1.2;
// Changed curves per second that must be exceeded: over 1.2 seconds, more than 42 of them.
constexpr double kLeastPreviewRate = 35;

/// The equalizer window end to end, against the real back end and player: opening, previews that leave the sound
/// alone, bands made by mouse, presets, bypass and reset. Its second run, armed with "restore", checks what the first
/// one left behind.
class EqualizerScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks({{"no_ui_errors", true}});
        // The settings must have arrived as well: while they are empty, appliedBands() reads as no
        // bands, which later checks would take for a real answer.
        smoke_.smokeWaitFor(
            10s,
            [this] {
                return ui_.playback.loaded() && ui_.playback.audioOnly() && !equalizer().equalizerSettings().isEmpty();
            },
            [this](bool loaded) {
                smoke_.recordBool("audio_loaded", loaded);
                loaded ? open() : smoke_.finishAspectSmoke();
            });
    }

private:
    Equalizer& equalizer() { return ui_.equalizer; }
    // Can be null until the equalizer has been opened. editor(), plot() and centre() dereference
    // it, so they may be used only after open() has tested it.
    EqualizerWindow* window() { return equalizer().equalizerWindow(); }
    TovrelEqualizerView& editor() { return window()->equalizerView; }
    QRectF plot() { return editor().graph().plot(); }
    double centre() { return plot().center().x(); }
    /// A point `up` above the 0 dB line: the steps measure upwards, the editor's coordinates downwards.
    QPointF at(double x, double up) { return {x, plot().center().y() - up}; }

    QString filter() const { return ui_.player.readText("af"); }
    // Bands in the settings, as against curveBands(), which counts those in the drawn curve.
    // During a drag the two differ: one band in the curve, none here. A missing key gives an empty
    // array, not an error.
    QJsonArray appliedBands() const { return ui_.equalizer.equalizerSettings()["points"].toArray(); }
    qsizetype curveBands() const { return ui_.equalizer.equalizerCurve()["bands"].toArray().size(); }
    /// No remote output exists, none was ever asked for, and no equalizer is prepared for one.
    bool remoteIdle() const {
        const Outputs& outputs = ui_.outputs;
        return !outputs.current() && !ui_.playback.usingAirPlay() && !outputs.airplayEQPending() &&
               outputs.airplayQuery() == 0 && ui_.equalizer.remoteState() == Equalizer::RemoteState::None;
    }

    /// A left-button event of the editor, handed straight to its own mouse handling.
    void mouse(QEvent::Type type, QPointF location, bool shift = false) {
        // Qt reports the buttons still down after the event, so a release must no longer list the
        // left one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, location, editor().mapTo(window(), location), editor().mapToGlobal(location),
                          Qt::LeftButton, held, shift ? Qt::ShiftModifier : Qt::NoModifier);
        // sendEvent() returns after the editor has handled the event, so callers can read the new
        // points on their next line. It takes no ownership, which is why the event may live on the
        // stack.
        QCoreApplication::sendEvent(&editor(), &event);
    }

    // With `from` equal to `to` this acts as a click, which makeBands() uses to change a band's
    // shape.
    void drag(QPointF from, QPointF to, bool shift = false) {
        mouse(QEvent::MouseButtonPress, from, shift);
        mouse(QEvent::MouseMove, to, shift);
        mouse(QEvent::MouseButtonRelease, to, shift);
    }

    void open() {
        smoke_.recordInt("equalizer_hidden_on_launch", !window() || !window()->isVisible());
        ui_.menu.showEqualizer.trigger();
        smoke_.recordInt("view_menu_opens_equalizer", window() && window()->isVisible());
        smoke_.recordInt("opening_local_eq_never_prepares_external_audio", remoteIdle());
        if (!window()) {
            smoke_.finishAspectSmoke();
            return;
        }
        // The second run expects the state loadPreset() brought back in the first: two bands, the
        // left one a low shelf, and the equalizer switched on. The size is tested first, so
        // bands[0] is not read from a shorter list.
        if (qEnvironmentVariable("TOVREL_SMOKE_EQUALIZER") == "restore") {
            const QList<Band>& bands = editor().points();
            smoke_.recordInt("settings_survive_restart",
                             bands.size() == 2 && kBandKinds[bands[0].kind].name == QString("low-shelf") &&
                                 !filter().isEmpty() && window()->equalizerEnabled.isChecked());
            snapshot();
            window()->close();
            smoke_.finishAspectSmoke();
            return;
        }
        previewDrag();
    }

    void previewDrag() {
        // Taken before the press, as the reference for "sound unchanged" here and in release().
        filterBefore_ = filter();
        // No release follows here: the button stays down through measurePreview() until release()
        // lets it go, and so the band remains a preview.
        mouse(QEvent::MouseButtonPress, at(centre(), 0));
        mouse(QEvent::MouseMove, at(centre() + 30, 40));
        smoke_.smokeWaitFor(
            3s, [this] { return curveBands() == 1; },
            [this](bool previewed) {
                smoke_.recordInt("drag_previews_curve_without_changing_sound", previewed && filter() == filterBefore_ &&
                                                                                   appliedBands().isEmpty() &&
                                                                                   ui_.equalizer.editsPending());
                measurePreview();
            });
    }

    /// Moves the pointer 120 times a second for a while and counts the curves that come back.
    void measurePreview() {
        const auto began = SmokeHarness::Clock::now();
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        // Both values are shared pointers because the ticks come after this function has returned
        // and must keep changing the same objects.
        auto shown = std::make_shared<QJsonObject>(ui_.equalizer.equalizerCurve());
        auto updates = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, began, shown, updates] {
            // Counts changed curves, not ticks: an identical curve adds nothing, and two that
            // arrive between ticks count once. repaint() draws immediately, so the cost of drawing
            // is part of the measured rate.
            if (ui_.equalizer.equalizerCurve() != *shown) {
                *shown = ui_.equalizer.equalizerCurve();
                editor().repaint();
                ++*updates;
            }
            const double elapsed = std::chrono::duration<double>(SmokeHarness::Clock::now() - began).count();
            if (elapsed < kMeasuredDrag) {
                // The pointer runs round an ellipse, 20 to 60 above the 0 dB line, so the gain
                // keeps its sign while the curve keeps changing. At 5 radians a second, 1.2
                // seconds cover 6 radians, just under a full turn.
                mouse(QEvent::MouseMove,
                      at(centre() + 30 + 60 * std::sin(5 * elapsed), 40 + 20 * std::cos(5 * elapsed)));
                return;
            }
            // Deleting the timer directly would destroy this lambda and its captures while it
            // runs. deleteLater() waits for the event loop, and stop() prevents another tick
            // before then.
            timer->deleteLater();
            timer->stop();
            // Divided by the time really elapsed, since the last tick comes after the limit: 60
            // updates in 1.25 seconds make 48.
            const double rate = *updates / elapsed;
            logLine(QString::asprintf("EQ preview: %.1f completed curve updates/s", rate));
            smoke_.recordInt("drag_curve_exceeds_old_twenty_hz_limit", rate > kLeastPreviewRate);
            release();
        });
        // Integer division gives 8 ms.
        timer->start(std::chrono::milliseconds(1000 / 120));
    }

    void release() {
        // Has to come before the release event, which is what applies the previewed band to the
        // sound.
        smoke_.recordInt("smooth_preview_keeps_audio_unchanged", filter() == filterBefore_ && appliedBands().isEmpty());
        mouse(QEvent::MouseButtonRelease, at(centre() + 30, 40));
        smoke_.smokeWaitFor(
            3s, [this] { return !filter().isEmpty(); },
            [this](bool applied) {
                smoke_.recordBool("release_applies_previewed_sound", applied);
                // makeBands() expects exactly two bands, so the previewed one must go first. The
                // outcome of this wait is not recorded; a leftover band would show up in the count
                // there.
                window()->resetEqualizer();
                smoke_.smokeWaitFor(
                    3s, [this] { return appliedBands().isEmpty() && filter().isEmpty(); },
                    [this](bool) { makeBands(); });
            });
    }

    void makeBands() {
        // In a plot 600 wide starting at x 40, the presses land at 232 and 472. The left band is
        // pulled 48 up and the right one 30 down, giving one boost and one cut.
        for (const double fraction : {0.32, 0.72}) {
            const double x = plot().x() + plot().width() * fraction;
            drag(at(x, 0), at(x + 20, fraction < 0.5 ? 48 : -30));
        }
        const QList<Band>& bands = editor().points();
        smoke_.recordInt("drag_from_baseline_creates_bands",
                         bands.size() == 2 && bands[0].gain > 5 && bands[1].gain < -3);
        // Recorded as failed, so that both names still appear in the results when there is no band
        // to work on.
        if (bands.isEmpty()) {
            smoke_.recordInt("shift_drag_widens_without_moving_band", false);
            smoke_.recordBool("click_cycles_filter_shape", false);
        } else {
            // A copy, because the drag changes the editor's points and the old values are needed
            // for comparison. A lower q means a wider band.
            const Band before = bands[0];
            const QPointF handle = editor().graph().locationForPoint(before);
            drag(handle, handle + QPointF(60, 0), /*shift=*/true);
            const Band widened = editor().points()[0];
            smoke_.recordInt("shift_drag_widens_without_moving_band", widened.q < before.q &&
                                                                          widened.frequency == before.frequency &&
                                                                          widened.gain == before.gain);
            const bool wasBell = kBandKinds[widened.kind].name == QString("bell");
            // The old handle position still hits the band, as widening leaves its frequency and
            // gain alone. The click should turn the bell into a low shelf.
            drag(handle, handle);
            smoke_.recordBool("click_cycles_filter_shape",
                              wasBell && kBandKinds[editor().points()[0].kind].name == QString("low-shelf"));
        }
        // The player's filter text spells the shape "lowshelf", without the hyphen used in
        // kBandKinds.
        smoke_.smokeWaitFor(
            4s, [this] { return filter().contains("lowshelf") && curveBands() == 2; },
            [this](bool reached) {
                smoke_.recordBool("bands_reach_real_audio_filter", reached);
                smoke_.recordInt("local_eq_edits_keep_external_outputs_idle",
                                 remoteIdle() && window()->equalizerNotice.text().contains("Apply on release"));
                if (!reached) {
                    window()->close();
                    smoke_.finishAspectSmoke();
                    return;
                }
                savePreset();
            });
    }

    void savePreset() {
        const QJsonObject curve = ui_.equalizer.equalizerCurve();
        // "bands" holds one array of samples for each band. With no bands, at(0) yields an
        // undefined value whose array is empty, so the check fails without a crash.
        smoke_.recordInt("per_band_and_combined_curves", curve["total"].toArray().size() == 256 &&
                                                             curve["bands"].toArray().at(0).toArray().size() == 256);
        const QString preset = qEnvironmentVariable("TOVREL_EQ_PRESET");
        ui_.equalizer.sendPreset("equalizer-save", preset);
        // The file's appearance is the only sign of success, so the path must be one where nothing
        // exists yet.
        smoke_.smokeWaitFor(
            4s, [preset] { return !preset.isEmpty() && QFileInfo::exists(preset); },
            [this](bool saved) {
                smoke_.recordBool("preset_saved", saved);
                bypass();
            });
    }

    void bypass() {
        window()->equalizerEnabled.click();
        smoke_.smokeWaitFor(
            3s, [this] { return !ui_.equalizer.equalizerSettings()["enabled"].toBool() && filter().isEmpty(); },
            [this](bool bypassed) {
                smoke_.recordBool("bypass_removes_processing", bypassed);
                // Clears the bands so that loadPreset() has to get them from the file and cannot
                // pass on those still in the editor.
                window()->resetEqualizer();
                smoke_.smokeWaitFor(
                    3s, [this] { return appliedBands().isEmpty(); },
                    [this](bool reset) {
                        smoke_.recordBool("reset_clears_bands", reset);
                        loadPreset();
                    });
            });
    }

    void loadPreset() {
        ui_.equalizer.sendPreset("equalizer-load", qEnvironmentVariable("TOVREL_EQ_PRESET"));
        smoke_.smokeWaitFor(
            4s,
            [this] {
                // Tests the editor, the settings and the player's filter together, as a load must
                // reach all three.
                return editor().points().size() == 2 && ui_.equalizer.equalizerSettings()["enabled"].toBool() &&
                       filter().contains("lowshelf");
            },
            [this](bool loaded) {
                smoke_.recordBool("preset_load_restores_sound_and_bands", loaded);
                snapshot();
                // Playback has to advance by more than 0.3 within 3 seconds: from 12.0 to beyond
                // 12.3.
                const double position = ui_.playback.position();
                smoke_.smokeWaitFor(
                    3s, [this, position] { return ui_.playback.position() > position + 0.3; },
                    [this](bool continues) {
                        smoke_.recordBool("playback_continues_after_edits", continues);
                        close();
                    });
            });
    }

    void close() {
        // The window object must outlive its closing: its visibility is read on the next line, and
        // it is opened again below.
        window()->close();
        smoke_.recordInt("closing_equalizer_keeps_player_open", !window()->isVisible() && ui_.window.isVisible());
        // An AirPlay output that has no receiver yet is given up when the equalizer opens.
        ui_.outputs.airplay();
        // Without this, the cancellation check would also pass when no output had ever been
        // started.
        const bool began = ui_.outputs.current() != nullptr;
        ui_.equalizer.showEqualizer();
        smoke_.recordInt("unused_airplay_preparation_cancelled_for_local_eq", began && !ui_.outputs.current() &&
                                                                                  !ui_.playback.usingAirPlay() &&
                                                                                  !ui_.outputs.airplayEQPending());
        window()->close();
        smoke_.finishAspectSmoke();
    }

    /// The equalizer window, frame and all, beside the report.
    void snapshot() { smoke_.saveImage(window()->grab().toImage(), "equalizer.png"); }

    QString filterBefore_;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeEqualizerScenario(SmokeHarness& smoke) {
    return std::make_unique<EqualizerScenario>(smoke);
}

}  // namespace tovrel::native
