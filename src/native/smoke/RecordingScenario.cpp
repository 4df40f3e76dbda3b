/*
 * Runs the keyboard recording check as a chain of asynchronous steps. Each step sends keys or
 * player commands, records what the recording reports at once, then hands the harness a condition
 * to poll and a completion that starts the next step. The steps must run in this order, since each
 * relies on the position, the paused state and the number of saved clips the previous one left
 * behind. A missed playback wait only turns a check false, while a missed save ends the run.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QWindow>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kSavePatience = 15s;

/// Clip recording from the keyboard: R starts and stops an MP4, Shift-R a GIF, a repeated R does nothing, and a seek,
/// the end of the file, another file and the quit each end the running clip, which is then saved. Six clips in turn:
/// MP4, GIF, MP4, GIF, MP4, MP4. The report also lists every recording event received.
class RecordingScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    // The checks must begin before the first value is recorded, because the harness drops values
    // until then. Both signals are connected before playback is awaited, so the events of the
    // first clip are collected too.
    void start() override {
        logLine("Recording smoke: waiting for playback");
        smoke_.beginChecks();
        smoke_.recordValue("events", QJsonArray());
        connect(&recording(), &Recording::eventReceived, this, &RecordingScenario::collect);
        connect(&recording(), &Recording::quitResumed, this, &RecordingScenario::quitResumed);
        ui_.chrome.simulatePointer({-100, -100});
        // The position has just begun to move when the file counts as loaded: the wait is for playback itself.
        smoke_.smokeWaitFor(
            10s, [this] { return playing(); }, [this](bool loaded) { seekToStart(loaded); });
    }

private:
    Recording& recording() { return ui_.recording; }
    Playback& playback() { return ui_.playback; }

    // More than ten seconds are needed because the steps use both ends of the file: with 12
    // seconds, the late seek goes to 10.5, well past the early clips, which start near 1.25.
    bool playing() const {
        return ui_.playback.loaded() && ui_.playback.duration() > 10 && ui_.playback.position() > 0.1;
    }

    /// How far the running clip has come.
    double clipLength() const { return ui_.playback.position() - ui_.recording.recordStart(); }

    // Recording a name again replaces its value, so the whole list is stored anew and the report
    // is up to date after every event.
    void collect(const Event& event) {
        logLine(QString::asprintf("Recording event: %llu %s", static_cast<unsigned long long>(event.integer("query")),
                                  qPrintable(event.text("state"))));
        events_.append(event.json());
        smoke_.recordValue("events", events_);
    }

    qsizetype savedCount() const {
        return std::ranges::count_if(events_, [](const QJsonValue& event) { return event["state"] == "saved"; });
    }

    /// "r", or "R" with Shift, to the video, as the keyboard would send it.
    void recordKey(bool shift, bool repeat) {
        // The key goes to the window, which passes it to the focused widget, so the video has to
        // hold the focus first.
        ui_.window.stage.video.setFocus();
        QWindow* window = ui_.window.windowHandle();
        if (!window) {
            return;
        }
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        const QString text = shift ? "R" : "r";
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, modifiers, text, repeat);
        // sendEvent returns only after the event has been handled, so callers can test the
        // recording state on their next line.
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_R, modifiers, text, repeat);
        QCoreApplication::sendEvent(window, &release);
    }

    /// Waits until `count` clips are saved and no export runs. At the deadline the run ends here.
    void awaitSaved(qsizetype count, std::function<void()> next) {
        // Both conditions are needed: the count shows that enough clips have arrived, the empty
        // export list that no other is still being written. The count is a total over the run, so
        // the third clip is awaited with 3, not 1.
        smoke_.smokeWaitFor(
            kSavePatience, [this, count] { return savedCount() >= count && recording().recordExports().empty(); },
            [this, count, next = std::move(next)](bool saved) {
                smoke_.recordBool(QString::asprintf("saved_%lld", static_cast<long long>(count)), saved);
                if (saved) {
                    next();
                } else {
                    smoke_.finishAspectSmoke();
                }
            });
    }

    // Measured in file position and not in elapsed time, so a paused clip does not grow. On a
    // timeout the completion still runs, with false, and the step carries on.
    void awaitClip(double seconds, std::function<void(bool)> next) {
        smoke_.smokeWaitFor(
            4s, [this, seconds] { return clipLength() >= seconds; }, std::move(next));
    }

    // Tells the format of the last saved clip by its file suffix, so it is read after awaitSaved
    // and before the next clip starts.
    bool savedAs(const char* extension) const {
        return QFileInfo(ui_.recording.recordSavedPath()).suffix() == extension;
    }

    void seekToStart(bool loaded) {
        smoke_.recordBool("loaded", loaded);
        logLine(QString::asprintf("Recording smoke: loaded=%d", loaded ? 1 : 0));
        // Paused before the seek, so that the position stays at the target and the next step can
        // start a clip in a standing picture.
        playback().setPaused(true);
        playback().seekTo(1.25);
        smoke_.smokeWaitFor(
            3s, [this] { return std::abs(playback().position() - 1.25) < 0.2 && !playback().seekPending(); },
            [this](bool settled) { recordFirstClip(settled); });
    }

    void recordFirstClip(bool settled) {
        recordKey(false, false);
        // Read between the two key presses: an unchanged serial afterwards shows that the repeat
        // did not stop the clip and start another, which the recording flag alone could not tell.
        const std::uint64_t serial = recording().recordSerial();
        const bool started = recording().recording() && !recording().recordingGIF();
        recordKey(false, true);
        smoke_.recordInt("r_starts_video_and_ignores_repeat",
                         settled && started && recording().recording() && recording().recordSerial() == serial);
        // At normal speed 350 ms of playback would move the position by 0.35, beyond the allowed
        // 0.2, so a clip that ran on during the pause fails here.
        smoke_.after(350ms, [this] {
            smoke_.recordInt("pause_keeps_recording_without_extra_time",
                             playback().paused() && recording().recording() &&
                                 std::abs(playback().position() - recording().recordStart()) < 0.2);
            playback().setPaused(false);
            smoke_.smokeWaitFor(
                5s, [this] { return clipLength() >= 1.7; }, [this](bool ran) { stopFirstClip(ran); });
        });
    }

    void stopFirstClip(bool ran) {
        const Stage& stage = ui_.window.stage;
        const QWidget& badge = stage.recordBadge;
        // Qt keeps child widgets in stacking order, so the last child of the stage is the one
        // drawn on top.
        smoke_.recordInt("indicator_stays_visible_without_chrome",
                         ran && stage.controls.isHidden() && badge.isVisible() && badge.parentWidget() == &stage &&
                             stage.children().last() == &badge);
        // Taken before the key that stops the clip, while the badge is still showing.
        smoke_.saveDesktopSnapshot();
        recordKey(false, false);
        smoke_.recordInt("r_stops_video", !recording().recording());
        awaitSaved(1, [this] { recordGif(); });
    }

    void recordGif() {
        smoke_.recordBool("mp4_saved", savedAs("mp4"));
        recordKey(true, false);
        smoke_.recordInt("shift_r_starts_gif", recording().recording() && recording().recordingGIF());
        awaitClip(1.1, [this](bool ran) {
            // Plain R is sent on purpose: it has to end a running GIF instead of starting a video.
            recordKey(false, false);
            smoke_.recordInt("r_stops_gif", ran && !recording().recording());
            awaitSaved(2, [this] { recordUntilSeek(); });
        });
    }

    void recordUntilSeek() {
        smoke_.recordBool("gif_saved", savedAs("gif"));
        recordKey(false, false);
        awaitClip(0.7, [this](bool ran) {
            // Paused so that the player waits near the end until the next clip has started. The
            // check follows the seek request directly, so the clip has to end on the request and
            // not on its arrival.
            playback().setPaused(true);
            playback().seekTo(playback().duration() - 1.5);
            smoke_.recordInt("seek_finishes_recording", ran && !recording().recording());
            awaitSaved(3, [this] { recordUntilEnd(); });
        });
    }

    void recordUntilEnd() {
        smoke_.smokeWaitFor(
            3s, [this] { return !playback().seekPending(); },
            [this](bool settled) {
                // Started while paused, so the clip gets the full 1.5 seconds left before the end.
                // No key stops it: only reaching the end can bring the fourth save.
                recordKey(true, false);
                playback().setPaused(false);
                awaitSaved(4, [this, settled] {
                    smoke_.recordInt("eof_saves_recording", settled && playback().ended() && !recording().recording());
                    recordUntilFileChange();
                });
            });
    }

    // Playback runs on once the seek has arrived, while the pending seek waits for the next report tick: the window
    // for the position is wide enough for that.
    void recordUntilFileChange() {
        playback().seekTo(1);
        smoke_.smokeWaitFor(
            3s,
            [this] { return !playback().seekPending() && playback().position() > 0.6 && playback().position() < 4; },
            [this](bool settled) {
                recordKey(false, false);
                awaitClip(0.7, [this, settled](bool ran) {
                    // The launch target is opened once more while the clip runs, so no second file
                    // is needed.
                    ui_.opener.openExternalTarget(initial());
                    awaitSaved(5, [this, settled, ran] {
                        smoke_.recordInt("file_change_saves_old_clip", settled && ran && !recording().recording());
                        recordUntilQuit();
                    });
                });
            });
    }

    // The wait covers the reopened file, which must be playing again before the last clip can
    // start.
    void recordUntilQuit() {
        smoke_.smokeWaitFor(
            5s, [this] { return playback().loaded() && playback().position() > 0.1 && !playback().seekPending(); },
            [this](bool played) {
                recordKey(false, false);
                awaitClip(0.7, [this, played](bool ran) {
                    smoke_.recordInt("playback_keeps_running", played && ran && !playback().paused());
                    ui_.menu.quit.trigger();
                    // Read right after the trigger, while the export may still hold back the quit.
                    // The name appears in the report only if it did.
                    if (recording().quitPending()) {
                        smoke_.recordBool("quit_waited_for_export", true);
                    }
                });
            });
    }

    // Needs exactly six saves, where awaitSaved accepts more, so a surplus clip shows up here. The
    // report is written without ending the run through the harness, as the quit is already under
    // way.
    void quitResumed() {
        smoke_.recordInt("quit_saved_recording", savedCount() == 6);
        smoke_.writeSearchSmokeReport();
    }

    // The smoke target takes precedence over the ordinary launch target, which is used only when
    // the former is empty.
    QString initial() const {
        const LaunchOptions& options = smoke_.options();
        return options.smoke.isEmpty() ? options.initial : options.smoke;
    }

    QJsonArray events_;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeRecordingScenario(SmokeHarness& smoke) {
    return std::make_unique<RecordingScenario>(smoke);
}

}  // namespace tovrel::native
