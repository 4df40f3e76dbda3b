/*
 * Runs one smoke test as a chain of waits, in which each step starts the next from its callback.
 * It loads and pauses, hands over to AirPlay, changes a gain, bypasses the equalizer, lets
 * playback run on and returns to the local player. The player and position noted in changeGain are
 * the measure for later checks. When the output is lost the chain is cut short, but
 * finishAspectSmoke still ends it.
 */
#include <cmath>

#include "native/Log.h"
#include "native/equalizer/EqualizerWindow.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr double kStart = 12.345;

/// The equalizer follows playback onto AirPlay: the saved one is applied at the hand-off, a change during AirPlay
/// playback replaces the presentation without losing the player, the pause state or the media time, a bypass
/// replaces it again, playback resumes, and the return keeps the position with no filter on the local player.
class AirPlayEqualizerScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks({{"no_ui_errors", true}});
        ui_.outputs.setTestReceiver(true);
        smoke_.smokeWaitFor(
            12s,
            [this] {
                // More than 30 seconds leave room behind the start position, and without saved
                // settings the hand-over would have no equalizer to apply.
                return ui_.playback.loaded() && ui_.playback.duration() > 30 &&
                       !ui_.equalizer.equalizerSettings().isEmpty();
            },
            [this](bool loaded) {
                smoke_.recordBool("loaded", loaded);
                if (!loaded) {
                    smoke_.finishAspectSmoke();
                    return;
                }
                // Paused before the seek, so that the position stands still and can be compared
                // with kStart after the hand-over.
                ui_.player.setOption("pause", "yes");
                ui_.playback.seekTo(kStart);
                smoke_.smokeWaitFor(
                    4s, [this] { return ui_.playback.paused() && !ui_.playback.seekPending(); },
                    [this](bool) { handOver(); });
            });
    }

private:
    AirPlayOutput* output() const { return ui_.outputs.airplayOutput(); }

    void handOver() {
        ui_.outputs.airplay();
        smoke_.smokeWaitFor(
            25s, [this] { return ui_.playback.usingAirPlay() && output() && !output()->seeking(); },
            [this](bool active) {
                // Recorded in either case, as false when the wait ran out. Positions from 12.145
                // to 12.545 pass.
                smoke_.recordInt("saved_eq_applied_before_handoff", active && output() && output()->progressive() &&
                                                                        std::abs(output()->position() - kStart) <= 0.2);
                if (!active || !output()) {
                    smoke_.finishAspectSmoke();
                    return;
                }
                changeGain();
            });
    }

    /// Waits until the presentation differs from `url` and no replacement is pending.
    void awaitReplacement(const QString& url, std::function<void(bool)> then) {
        smoke_.smokeWaitFor(
            25s,
            [this, url] {
                // The caller must read the URL before it makes the change, or the new address
                // would count as the old one and the wait would run out.
                return ui_.playback.usingAirPlay() && output() && !ui_.outputs.airplayEQPending() &&
                       output()->presentationURL() != url;
            },
            std::move(then));
    }

    void changeGain() {
        // Kept for its address alone, which tells whether the same player is still in use; it is
        // not dereferenced.
        player_ = &output()->player();
        url_ = output()->presentationURL();
        start_ = output()->position();
        ui_.equalizer.showEqualizer();
        EqualizerWindow* window = ui_.equalizer.equalizerWindow();
        // Setting the value and emitting finished together stand for a completed drag of the
        // slider.
        window->equalizerGain.setValue(-12);
        emit window->equalizerGain.finished(-12);
        awaitReplacement(url_, [this](bool replaced) {
            logLine(QString::asprintf("EQ replacement result=%d pending=%d nativeSeek=%d using=%d message=%s", replaced,
                                      ui_.outputs.airplayEQPending(), output() && output()->replacementSeeking(),
                                      ui_.playback.usingAirPlay(), qPrintable(ui_.window.stage.status.text())));
            smoke_.recordBool("eq_change_replaces_stream", replaced);
            // A true result means that the output was there when the wait ended, so it is used
            // without a test of its own.
            smoke_.recordInt("replacement_keeps_player_and_pause",
                             replaced && &output()->player() == player_ && output()->paused());
            smoke_.recordInt("replacement_keeps_media_time",
                             replaced && std::abs(output()->position() - start_) <= 0.2);
            if (!replaced) {
                finish();
                return;
            }
            bypass();
        });
    }

    void bypass() {
        const QString url = output()->presentationURL();
        ui_.equalizer.equalizerWindow()->equalizerEnabled.click();
        awaitReplacement(url, [this](bool replaced) {
            // Measured against the position before the gain change, so the drift of both
            // replacements together has to stay within 0.2 seconds.
            smoke_.recordInt("bypass_replaces_processed_audio", replaced && output() &&
                                                                    std::abs(output()->position() - start_) <= 0.2 &&
                                                                    output()->paused());
            // Passes at once for a video; for audio alone the output must have left the
            // progressive stream.
            smoke_.recordInt("audio_bypass_returns_to_direct_stream",
                             !ui_.playback.audioOnly() || (output() && !output()->progressive()));
            if (!output()) {
                finish();
                return;
            }
            output()->setPlaybackPaused(false);
            // The 0.4 seconds lie beyond the 0.2 that a replacement may drift: from 12.345
            // playback must pass 12.745, which tolerated drift alone would not reach.
            smoke_.smokeWaitFor(
                5s, [this] { return output() && output()->position() > start_ + 0.4; },
                [this](bool resumed) {
                    smoke_.recordBool("replacement_resumes_playback", resumed);
                    returnToMac();
                });
        });
    }

    void returnToMac() {
        if (!output()) {
            smoke_.recordBool("return_to_mac_preserves_position", false);
            finish();
            return;
        }
        // Paused first, so that the position noted next still holds when the local player takes
        // over.
        output()->setPlaybackPaused(true);
        const double last = output()->position();
        output()->stopReturningToLocal(true);
        smoke_.smokeWaitFor(
            5s,
            [this, last] {
                return !ui_.playback.usingAirPlay() && !ui_.playback.seekPending() &&
                       std::abs(ui_.playback.position() - last) <= 0.3;
            },
            [this](bool kept) {
                smoke_.recordBool("return_to_mac_preserves_position", kept);
                // The equalizer is still bypassed from the step before, so an empty filter text
                // passes.
                smoke_.recordInt("bypassed_local_audio_has_no_eq", ui_.player.readText("af").isEmpty());
                finish();
            });
    }

    void finish() {
        // Chains that end before changeGain skip this method, since the equalizer window is opened
        // there.
        if (EqualizerWindow* window = ui_.equalizer.equalizerWindow()) {
            window->close();
        }
        smoke_.finishAspectSmoke();
    }

    const AirPlayPlayer* player_ = nullptr;
    QString url_;
    double start_ = 0;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeAirPlayEqualizerScenario(SmokeHarness& smoke) {
    return std::make_unique<AirPlayEqualizerScenario>(smoke);
}

}  // namespace tovrel::native
