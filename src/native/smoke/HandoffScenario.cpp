/*
 * Takes a paused local playback to AirPlay and back as a chain of waits, where the callback of
 * each wait starts the next stage. The position and the seek target stored just before the output
 * button is clicked are what the hand-over is measured against. The menu is answered separately,
 * from the signal that it has been shown, while the chain waits for the receiver. A stage that
 * fails still leads to finishAspectSmoke, so the run ends on each path.
 */
#include <QMenu>
#include <QTimer>
#include <cmath>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// A fraction well inside the file: a hand-over that kept only whole seconds would arrive at 12,
// 0.345 s off, and miss the 0.2 s tolerance. The load check asks for more than 20 s, which leaves
// room for the resume check up to 3 s further on.
constexpr double kStart = 12.345;

/// A paused local playback goes to AirPlay through the output button and comes back: choosing AirPlay neither seeks
/// nor resumes, the receiver starts at the local position, Now Playing describes the media, resuming goes on in the
/// same scene, and the return keeps the position and clears Now Playing. The receiver is this machine's stand-in.
class HandoffScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks();
        ui_.outputs.setTestReceiver(true);
        ui_.chrome.simulatePointer({-100, -100});
        connect(&ui_.outputs, &Outputs::outputMenuShown, this, &HandoffScenario::menuShown);
        smoke_.smokeWaitFor(
            10s, [this] { return ui_.playback.loaded() && ui_.playback.duration() > 20; },
            [this](bool loaded) {
                smoke_.recordBool("loaded", loaded);
                if (!loaded) {
                    smoke_.finishAspectSmoke();
                    return;
                }
                // Paused before the seek, so that the position stands still at the target; the
                // hand-over checks allow it to differ by only 0.2 s.
                ui_.player.write("pause", "yes");
                ui_.playback.seekTo(kStart);
                smoke_.smokeWaitFor(
                    5s,
                    [this] { return !ui_.playback.seekPending() && std::abs(ui_.playback.position() - kStart) < 0.2; },
                    [this](bool ready) {
                        smoke_.recordBool("local_position_ready", ready);
                        chooseAirPlay();
                    });
            });
    }

private:
    AirPlayOutput* output() const { return ui_.outputs.airplayOutput(); }

    void chooseAirPlay() {
        // The position reached is kept rather than kStart: if the seek lands at 12.40, the
        // receiver is held to 12.40.
        start_ = ui_.playback.position();
        seekTarget_ = ui_.playback.lastSeekTarget();
        ui_.chrome.allowSeekPanel();
        ui_.chrome.showVideoControls();
        smoke_.smokeClick(ui_.window.stage.controls.outputButton);
        // The output can be null, so it is tested before it is used. Waiting until it no longer
        // seeks gives the position check a settled value.
        smoke_.smokeWaitFor(
            15s,
            [this] { return ui_.playback.usingAirPlay() && output() && output()->active() && !output()->seeking(); },
            [this](bool active) { checkHandOver(active); });
    }

    /// While the menu is open, as a person would see it: then its first item.
    void menuShown(QMenu& menu) {
        // The zero delay lets the signal's emitter return first and handles the menu from the
        // event loop. The QPointer turns null if the menu is deleted in between.
        QTimer::singleShot(0, this, [this, menu = QPointer(&menu)] {
            if (!menu) {
                return;
            }
            smoke_.recordInt("output_menu_has_airplay_and_speakers", menu->actions().size() == 2);
            // value(0) gives null for an empty menu instead of reading out of range; nothing is
            // triggered then, and the wait for AirPlay runs out.
            QAction* first = menu->actions().value(0);
            menu->close();
            if (first) {
                first->trigger();
            }
        });
    }

    void checkHandOver(bool active) {
        if (active) {
            output()->update();
        }
        // True here means the wait saw a non-null output, so testing `active` first guards each
        // use of output() in these checks.
        smoke_.recordInt("picker_click_does_not_seek", active && ui_.playback.lastSeekTarget() == seekTarget_);
        smoke_.recordInt("handoff_keeps_media_position", active && std::abs(output()->position() - start_) <= 0.2);
        smoke_.recordInt("handoff_keeps_pause", active && output()->paused());
        const auto& info = ui_.outputs.nowPlaying().info();
        const bool audio = ui_.playback.audioOnly();
        smoke_.recordInt("elapsed_time_is_media_time", info && std::abs(info->elapsed - start_) <= 0.2);
        smoke_.recordInt("movie_metadata_has_duration", info && !info->liveStream && info->duration > 20);
        smoke_.recordInt(
            "now_playing_media_type",
            info && info->mediaType == (audio ? NowPlayingInfo::MediaType::Audio : NowPlayingInfo::MediaType::Video));
        // Passes at once for a video; only audio needs the waveform shown and the placeholder
        // hidden.
        smoke_.recordInt(
            "audio_waveform_visible_on_airplay",
            !audio || (ui_.waveform.waveform().isVisible() && !ui_.window.stage.airplayPlaceholder.isVisible()));
        if (!active) {
            finishReturn(false);
            return;
        }
        // From 12.345 the receiver must pass 12.845 within 5 s and still be below 15.345. A
        // restart from zero would not get there in time, and a jump ahead would overshoot.
        output()->setPlaybackPaused(false);
        smoke_.smokeWaitFor(
            5s, [this] { return output() && output()->position() > start_ + 0.5; },
            [this](bool moved) {
                smoke_.recordInt("resume_continues_same_scene", moved && output() && output()->position() < start_ + 3);
                returnToMac();
            });
    }

    void returnToMac() {
        if (!output()) {
            finishReturn(false);
            return;
        }
        // Paused before the position is read, so that the local player is compared with a value
        // that no longer moves.
        output()->setPlaybackPaused(true);
        const double last = output()->position();
        output()->stopReturningToLocal(true);
        smoke_.smokeWaitFor(
            5s,
            [this, last] {
                return !ui_.playback.usingAirPlay() && !ui_.playback.seekPending() &&
                       std::abs(ui_.playback.position() - last) < 0.5;
            },
            [this](bool kept) { finishReturn(kept); });
    }

    void finishReturn(bool kept) {
        smoke_.recordBool("return_to_mac_keeps_position", kept);
        smoke_.recordInt("return_clears_metadata", !ui_.outputs.nowPlaying().info().has_value());
        smoke_.recordInt("audio_waveform_visible_after_return",
                         !ui_.playback.audioOnly() || ui_.waveform.waveform().isVisible());
        smoke_.finishAspectSmoke();
    }

    double start_ = 0;
    double seekTarget_ = 0;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeHandoffScenario(SmokeHarness& smoke) {
    return std::make_unique<HandoffScenario>(smoke);
}

}  // namespace tovrel::native
