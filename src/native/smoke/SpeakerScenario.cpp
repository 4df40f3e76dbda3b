/*
 * Drives the speaker output through one chain of steps, each of which acts on the real components,
 * waits through the harness and calls the next from the wait's completion. The steps share the
 * player and the current speaker, so each starts from the position and pause state that the one
 * before left. A failed check is recorded and the chain goes on where it can; a failed load, a
 * missing picker or a failed hand-off ends the run early. Across waits the speaker is looked up
 * again or held by a weak pointer.
 */
#include <QPointer>
#include <cmath>

#include "native/outputs/TovrelSpeakerOutput.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// The fraction matters: a hand-off that dropped it would land on 12, which is 0.345 off and
// outside the tolerance of 0.2.
constexpr double kHandoffPosition = 12.345;
constexpr double kSeekTarget = 24.5;
constexpr int kDragSteps = 60;
// Compared with the picker's whole text, so rewording the message there makes the wait time out
// and the check fail.
const char* const kNoSpeakers = "No speakers found";

bool near(double value, double target, double tolerance) {
    return std::abs(value - target) <= tolerance;
}

/// The network-speaker output end to end, against the real back end and a test renderer that the first search does
/// not find: the picker, a paused hand-off, a slow seek, stale reports, play, pause, volume, an equalizer change and
/// reset while playing, the way back to this computer, and connecting again.
class SpeakerScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        // The seed puts this check in the report from the start; no later step of this scenario
        // writes it.
        smoke_.beginChecks({{"no_ui_errors", true}});
        smoke_.smokeWaitFor(
            15s, [this] { return playback().loaded() && playback().audioOnly(); },
            [this](bool loaded) {
                smoke_.recordBool("audio_loaded", loaded);
                loaded ? pauseAtStart() : smoke_.finishAspectSmoke();
            });
    }

private:
    Playback& playback() { return ui_.playback; }
    Outputs& outputs() { return ui_.outputs; }
    TovrelSpeakerOutput* output() { return outputs().speakerOutput(); }
    SpeakerPicker* picker() { return outputs().speakerPicker(); }
    // False without a picker, so a picker that is missing fails the checks built on this instead
    // of passing them.
    bool pickerDisabled() { return picker() && !picker()->devices.isEnabled() && !picker()->button(0).isEnabled(); }
    // Also false without an output, which is why conditions may use output() unguarded once this
    // has held.
    bool settled() { return output() && !output()->waitingForBuffer(); }
    TovrelWaveformView& waveform() { return ui_.waveform.waveform(); }
    double preamp() { return ui_.equalizer.equalizerSettings()["preamp"].toDouble(); }

    void clickDevices() {
        // The caller makes sure that there is a picker. The popup is closed at once so that it
        // does not stay open over the next steps.
        smoke_.smokeClick(picker()->devices);
        picker()->devices.hidePopup();
    }

    void pauseAtStart() {
        playback().setPaused(true);
        playback().seekTo(kHandoffPosition);
        // The result is ignored on purpose of the flow: after 5 s the chain goes on anyway, and a
        // wrong position or pause state shows up in the hand-off check.
        smoke_.smokeWaitFor(
            5s, [this] { return playback().paused() && !playback().seekPending(); }, [this](bool) { openPicker(); });
    }

    void openPicker() {
        outputs().networkSpeakers();
        // Read straight after the call, with no wait between, to catch the controls while the
        // search is still under way.
        smoke_.recordInt("dropdown_disabled_during_discovery", pickerDisabled());
        if (!picker()) {
            smoke_.finishAspectSmoke();
            return;
        }
        // This click falls in the middle of the search, and the popup is closed only after the
        // wait, so the empty result arrives with the list already clicked.
        smoke_.smokeClick(picker()->devices);
        smoke_.smokeWaitFor(
            5s, [this] { return picker() && picker()->devices.currentText() == kNoSpeakers; },
            [this](bool empty) {
                if (picker()) {
                    picker()->devices.hidePopup();
                }
                smoke_.recordInt("empty_discovery_safe", empty && pickerDisabled());
                if (!picker()) {
                    smoke_.finishAspectSmoke();
                    return;
                }
                // A made-up answer that carries the number of the current search but null where
                // the list of devices belongs. The picker must survive it, and a click on it, with
                // its controls still disabled.
                outputs().receiveDevices(Event({{"type", "upnp-devices"},
                                                {"query", static_cast<qint64>(outputs().speakerScan())},
                                                {"devices", QJsonValue::Null}}));
                clickDevices();
                smoke_.recordInt("null_discovery_safe", pickerDisabled());
                discover();
            });
    }

    void discover() {
        outputs().refreshSpeakers();
        smoke_.smokeWaitFor(
            8s, [this] { return picker() && picker()->button(0).isEnabled(); },
            [this](bool found) {
                // The wait asks only for an enabled button, while the check also wants exactly one
                // entry. With two devices it records 0, yet the chain goes on and connects.
                smoke_.recordInt("speaker_discovery_in_picker", found && picker()->devices.count() == 1);
                if (!found) {
                    smoke_.finishAspectSmoke();
                    return;
                }
                picker()->button(0).click();
                // The player's AirPlay flag is what tells here that playback has moved to the
                // speaker; ready and settled then make sure that its position can be compared.
                smoke_.smokeWaitFor(
                    20s, [this] { return playback().usingAirPlay() && output() && output()->ready() && settled(); },
                    [this](bool handed) {
                        smoke_.recordInt(
                            "paused_speaker_handoff",
                            handed && output()->paused() && near(output()->position(), kHandoffPosition, 0.2));
                        smoke_.recordInt("waveform_remains_visible", !waveform().isHidden());
                        if (!handed) {
                            smoke_.finishAspectSmoke();
                            return;
                        }
                        // The drag returns without a wait, so the next seek follows directly on
                        // the one that its release sent.
                        dragWaveform();
                        seekSlowly();
                    });
            });
    }

    /// A drag across the waveform previews where it goes, and seeks the speaker once, at the release.
    void dragWaveform() {
        TovrelSpeakerOutput* speaker = output();
        // The output's send callback is wrapped to count seeks while still passing every action
        // on. The counter is shared, so a copy of the wrapper that outlived this function would
        // still point at a valid number.
        const auto kept = speaker->send;
        auto seeks = std::make_shared<int>(0);
        speaker->send = [kept, seeks](const QJsonObject& action) {
            *seeks += action["action"] == "upnp-seek" ? 1 : 0;
            kept(action);
        };
        TovrelWaveformView& view = waveform();
        const QPoint centre = view.rect().center();
        smoke_.smokeMouse(view, QEvent::MouseButtonPress, centre);
        // Each move goes 2 further left of the centre, so the last one, and the release after it,
        // lie 120 from where the press was.
        for (int step = 1; step <= kDragSteps; ++step) {
            smoke_.smokeMouse(view, QEvent::MouseMove, centre - QPoint(2 * step, 0));
        }
        // Judged before the release: the view already shows a new position, but no seek may have
        // gone out.
        smoke_.recordInt("drag_previews_without_network_seeks",
                         view.deferSeekUntilRelease() && *seeks == 0 && view.position() > kHandoffPosition);
        smoke_.smokeMouse(view, QEvent::MouseButtonRelease, centre - QPoint(2 * kDragSteps, 0));
        smoke_.recordInt("release_sends_one_seek", *seeks == 1);
        // Without this the counting wrapper would stay in the path of every later action.
        speaker->send = kept;
    }

    void seekSlowly() {
        // A weak pointer, because the delayed check below runs about two seconds later and the
        // output may be gone by then.
        QPointer<TovrelSpeakerOutput> seeking = output();
        playback().seekTo(kSeekTarget);
        smoke_.recordInt("seek_target_updates_immediately",
                         near(seeking->position(), kSeekTarget, 0.01) && seeking->waitingForBuffer());
        // A made-up report with sequence 0 that claims playback at 1 s while the seek is still
        // open. Taken at face value it would pull the position from 24.5 back to 1.
        seeking->receive(Event({{"type", "upnp-state"},
                                {"position", 1},
                                {"duration", 96},
                                {"paused", false},
                                {"ended", false},
                                {"volume", 23},
                                {"sequence", 0}}));
        smoke_.recordInt("stale_receiver_state_cannot_rewind_ui",
                         near(seeking->position(), kSeekTarget, 0.01) && seeking->waitingForBuffer());

        const auto scheduled = SmokeHarness::Clock::now();
        // The timer can fire only when the main thread is free. Due at 150 ms, it may be up to 350
        // ms late before the check fails.
        smoke_.after(150ms, [this, scheduled] {
            smoke_.recordInt("interface_tick_not_blocked_by_speaker", SmokeHarness::Clock::now() - scheduled < 500ms);
        });
        // This runs alongside the wait below. A speaker that settles sooner leaves no pending seek
        // to find, so the check needs one that takes longer than 2.1 s over a seek.
        smoke_.after(2100ms, [this, seeking] {
            // Judged after the next report tick, which must leave a target alone while the speaker works on it.
            connect(
                &playback(), &Playback::ticked, this,
                [this, seeking] {
                    smoke_.recordInt("slow_seek_keeps_target_after_two_seconds",
                                     seeking && playback().seekPending() && seeking->waitingForBuffer() &&
                                         near(seeking->position(), kSeekTarget, 0.01) &&
                                         near(playback().pendingSeek(), kSeekTarget, 0.01));
                },
                Qt::SingleShotConnection);
        });
        smoke_.smokeWaitFor(
            8s, [this] { return settled() && near(output()->position(), kSeekTarget, 0.2); },
            [this](bool sought) {
                smoke_.recordBool("speaker_seek", sought);
                playAndPause();
            });
    }

    void playAndPause() {
        playback().setPaused(false);
        smoke_.smokeWaitFor(
            6s, [this] { return settled() && !output()->paused() && output()->position() > 25; },
            [this](bool playing) {
                smoke_.recordBool("speaker_plays", playing);
                playback().setPaused(true);
                smoke_.smokeWaitFor(
                    5s, [this] { return settled() && output()->paused(); },
                    [this](bool paused) {
                        smoke_.recordBool("speaker_pause", paused);
                        changeEqualizer();
                    });
            });
    }

    void changeEqualizer() {
        // Taken before the change, since the replaced stream must come back paused at this same
        // place: from 27.0, a return at 27.1 passes and one at 27.3 fails.
        const double before = output() ? output()->position() : 0;
        if (output() && output()->send) {
            output()->send({{"action", "upnp-volume"}, {"index", 17}});
        }
        ui_.equalizer.showEqualizer();
        EqualizerWindow* window = ui_.equalizer.equalizerWindow();
        // Setting the value and ending the adjustment are separate steps, so the finished signal
        // is emitted by hand with the same -6 that the wait expects to read from the settings.
        window->equalizerGain.setValue(-6);
        emit window->equalizerGain.finished(-6);
        smoke_.smokeWaitFor(
            15s, [this] { return !outputs().airplayEQPending() && settled() && near(preamp(), -6, 0.01); },
            [this, before](bool replaced) {
                smoke_.recordInt("speaker_eq_replacement", replaced && !outputs().airplayEQError() &&
                                                               output()->paused() &&
                                                               near(output()->position(), before, 0.2));
                resetEqualizer();
            });
    }

    void resetEqualizer() {
        // Playback starts first because the reset is to be tested on a speaker that is playing,
        // unlike the gain change before it.
        playback().setPaused(false);
        smoke_.smokeWaitFor(
            5s, [this] { return settled() && !output()->paused(); },
            [this](bool playing) {
                smoke_.recordBool("speaker_plays_with_eq", playing);
                const double before = output() ? output()->position() : 0;
                // Waits test their condition at once, when nothing may be pending yet. Requiring a
                // higher number than this one keeps the old stream from passing as the result of
                // the reset.
                const quint64 query = outputs().airplayQuery();
                ui_.equalizer.equalizerWindow()->resetEqualizer();
                smoke_.smokeWaitFor(
                    20s,
                    [this, query] {
                        return outputs().airplayQuery() > query && !outputs().airplayEQPending() && settled();
                    },
                    [this, before](bool applied) {
                        const QJsonObject settings = ui_.equalizer.equalizerSettings();
                        smoke_.recordInt("speaker_reset_applies", applied && !outputs().airplayEQError() &&
                                                                      settings["points"].toArray().isEmpty() &&
                                                                      settings["preamp"].toDouble() == 0);
                        smoke_.smokeWaitFor(
                            5s,
                            [this, before] {
                                // Together with the check below this sets a window: from 27 s, the
                                // position must pass 29 and stay under 39. The lower bound shows
                                // that sound moves on, the upper one that it did not jump ahead.
                                return output() && !output()->paused() && output()->position() > before + 2;
                            },
                            [this, before](bool playing) {
                                smoke_.recordInt("speaker_reset_keeps_playing", playing && playback().usingAirPlay() &&
                                                                                    output()->position() < before + 12);
                                returnToMac();
                            });
                    });
            });
    }

    void returnToMac() {
        playback().setPaused(true);
        smoke_.smokeWaitFor(
            5s, [this] { return settled() && output()->paused(); },
            [this](bool paused) {
                TovrelSpeakerOutput* speaker = output();
                if (!speaker) {
                    smoke_.finishAspectSmoke();
                    return;
                }
                // Position, identifier and name are copied before the stop, because the later
                // steps need them and must not touch this output again.
                const double last = speaker->position();
                const QString device = speaker->deviceID();
                const QString name = speaker->displayName();
                if (EqualizerWindow* window = ui_.equalizer.equalizerWindow()) {
                    window->hide();
                }
                speaker->stopReturningToLocal(true);
                smoke_.smokeWaitFor(
                    5s,
                    [this, last] {
                        // Local playback has to take over where the speaker stopped, within 0.3 s,
                        // with no seek left open.
                        return !playback().usingAirPlay() && !playback().seekPending() &&
                               near(playback().position(), last, 0.3);
                    },
                    [this, paused, device, name](bool returned) {
                        // Needs the pause on the speaker, the return and a player that is still
                        // paused, so a return that starts playing by itself fails.
                        smoke_.recordInt("return_to_mac", paused && returned && playback().paused());
                        smoke_.recordInt("now_playing_cleared", !outputs().nowPlaying().info().has_value());
                        reconnect(device, name);
                    });
            });
    }

    void reconnect(const QString& device, const QString& name) {
        // Built from the saved identifier and name, without another search. Both references are
        // used only here, as the callbacks below do not capture them.
        auto speaker = outputs().makeSpeakerOutput(device, name);
        // Keeps track of this very object, so that comparing it with output() proves that the new
        // connection is in use.
        const QPointer<TovrelSpeakerOutput> again = speaker.get();
        const double local = playback().position();
        outputs().beginRemoteOutput(speaker);
        smoke_.smokeWaitFor(
            15s, [this, again] { return playback().usingAirPlay() && again && again->ready() && settled(); },
            [this, again, local](bool connected) {
                smoke_.recordInt("speaker_reconnects_after_reset", connected && output() == again &&
                                                                       output()->paused() &&
                                                                       near(output()->position(), local, 0.3));
                playback().setPaused(false);
                smoke_.smokeWaitFor(
                    6s,
                    [this, again, local] {
                        // The margin tells going on from starting over: with a local position of
                        // 30, playback from 0 would reach only about 6 in the time allowed, far
                        // short of 32.
                        return again && output() == again && settled() && !again->paused() &&
                               again->position() > local + 2;
                    },
                    [this, again](bool playing) {
                        smoke_.recordBool("speaker_reconnect_plays_without_restart", playing);
                        // The speaker is stopped here because the finisher ends the run without
                        // the usual quit path.
                        if (again) {
                            again->stopReturningToLocal(true);
                        }
                        smoke_.finishAspectSmoke();
                    });
            });
    }
};

}  // namespace

// The class is local to its file, so this factory is the only way to make one from outside.
std::unique_ptr<SmokeScenario> makeSpeakerScenario(SmokeHarness& smoke) {
    return std::make_unique<SpeakerScenario>(smoke);
}

}  // namespace tovrel::native
