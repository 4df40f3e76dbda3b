/*
 * Drives the player through a timetable whose timers are all set at the start, while dialogs,
 * browser listings and output signals are answered as they arrive. A step typically acts and
 * stores the target in a shared field, and a later step compares the position with it before
 * sending the next seek, so both the order and the gaps between the times matter. At 22 s a chain
 * of waits takes over for the previous-card key, the end of the file and the dismissing click.
 * Results gather in flags that start false and are read into the report at 40 s.
 */
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>
#include <cmath>

#include "native/Log.h"
#include "native/seek/TovrelSeekCard.h"
#include "native/smoke/SmokeScenario.h"
#include "native/sources/ServerForm.h"
#include "native/sources/UrlForm.h"
#include "native/widgets/Frames.h"
#include "native/widgets/Sheet.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;
using SmokeForm = SmokeHarness::SmokeForm;

// The steps that pick a card by index run only when the strip holds exactly this many, which also
// keeps the indexes 3 and 4 in range.
constexpr int kSeekCards = 12;
/// Media at most this long skips the one-minute and scene steps.
constexpr double kLongMedia = 120;
constexpr auto kDialogPause = 200ms;
constexpr auto kEndPatience = 2s;

/// The accessory of a sheet, when it is of that kind.
template <typename Form>
Form* accessoryOf(QDialog& dialog) {
    // findChildren searches the whole tree below the dialog, so the form may sit inside other
    // containers. The first match is returned, or null when the dialog holds no such form.
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (auto* form = dynamic_cast<Form*>(child)) {
            return form;
        }
    }
    return nullptr;
}

/// Replaces the whole text of the field as typing over it would.
void typeOver(QLineEdit& field, const QString& text) {
    field.setFocus();
    // With everything selected, insert replaces the old text; in an empty field the selection is
    // empty and the text is simply added.
    field.setSelection(0, static_cast<int>(field.text().size()));
    field.insert(text);
}

/// The main self-test: it opens the `--smoke` target as a person would (a local file directly, a link through the Open
/// URL dialog, a File Browser server through the Connect dialog and the sidebar), then runs a fixed 40 s timeline of
/// seeks by card and by key, the screenshot, video-only full screen, the seek strip, the end of the file and a click
/// that dismisses the previews; with TOVREL_SMOKE_AIRPLAY it also hands playback to the test receiver and back. Every
/// step runs at its time whatever came before, and one whose precondition fails records false. At 40 s it writes a
/// report of its own.
///
/// The receiver's Now Playing record here carries no artist and no artwork, so the controls check leaves those two out.
/// The report always holds the same 39 keys; those of the AirPlay steps and of the File Browser form read 1 in a run
/// that has not got them.
class PlaybackScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    // Both options are read before schedule() runs, because it looks at airplay_ while it sets the
    // timers and leaves the AirPlay steps out when it is false.
    void start() override {
        form_ = smoke_.smokeForm();
        airplay_ = smoke_.smokeAirPlay();
        connect(&ui_.sheets, &Sheets::presented, this, &PlaybackScenario::dialogShown);
        connect(&playback(), &Playback::positionReported, this, &PlaybackScenario::traceSeek);
        if (form_ == SmokeForm::FileBrowser) {
            connect(&ui_.browser, &Browser::listed, this, [this] {
                // Queued, so that the browser finishes announcing one listing before a row is
                // opened, which can itself cause the next listing.
                QMetaObject::invokeMethod(this, &PlaybackScenario::openFromBrowser, Qt::QueuedConnection);
            });
        }
        if (airplay_) {
            // Only what the current output reports counts.
            connect(&ui_.outputs, &Outputs::outputReady, this, [this] { airplayReady_ = true; });
            connect(&ui_.outputs, &Outputs::handedOver, this, [this] { airplayActive_ = true; });
            connect(&ui_.outputs, &Outputs::returnedToLocal, this, [this] { airplayReturned_ = true; });
            // The hand-over is asked for at 2 s, before the first seek at 3 s, so the seeks and
            // keys up to the return at 12.5 s are meant to run against the receiver.
            at(2000ms, [this] { ui_.outputs.airplay(); });
        }
        schedule();
    }

private:
    void at(std::chrono::milliseconds time, std::function<void()> step) { smoke_.after(time, std::move(step)); }
    // The duration is read when the timer fires, since the media is not yet known when the
    // timetable is set. The comparison is strict: media of exactly 120 s skips the step, and the
    // minute and scene flags then stay false.
    void atLong(std::chrono::milliseconds time, std::function<void()> step) {
        at(time, [this, step = std::move(step)] {
            if (playback().duration() > kLongMedia) {
                step();
            }
        });
    }

    void schedule() {
        at(3000ms, [this] {
            playback().seekTo(8);
            seeked_ = true;
            ui_.window.resize(1040, 680);
        });
        at(4000ms, [this] {
            if (cards().size() == kSeekCards) {
                // The fourth card. The target is read back from the player instead of the card, so
                // the next step checks the seek that was really requested.
                ui_.seekPanel.seekCard(*cards()[3]);
                expected_ = playback().lastSeekTarget();
            }
        });
        at(4600ms, [this] {
            // A target above zero proves that the card step ran; otherwise the initial 0 would
            // match a position near the start. The result is taken before the arrow key below
            // replaces expected_.
            cardClicked_ = expected_ > 0 && std::abs(playback().position() - expected_) < 1;
            smoke_.smokeArrow(Qt::Key_Right, Qt::ShiftModifier);
            expected_ = playback().lastSeekTarget();
        });
        at(5400ms, [this] {
            // The target must also lie beyond the first quarter: with 200 s of media, past 50 s,
            // and the position within 1 s of it.
            shiftSeek_ = expected_ > 0.25 * playback().duration() && std::abs(playback().position() - expected_) < 1;
        });
        at(6000ms, [this] {
            if (!smoke_.options().report.isEmpty()) {
                ui_.screenshots.saveScreenshot(smoke_.imagePath("playback.png"));
            }
            // The timetable leaves playback paused from here until endChecks resumes it. The
            // minute steps need a position that does not run on, and the AirPlay check at 9 s
            // expects a rate of 0 and the paused state.
            playback().setPaused(true);
        });
        atLong(6500ms, [this] {
            const double from = playback().position();
            smoke_.smokeArrow(Qt::Key_Right, Qt::AltModifier);
            expected_ = playback().lastSeekTarget();
            // Only the requested distance is judged here: from 100 s the target must lie between
            // 159.9 and 160.1. Whether the player arrives is checked by the next step, 0.7 s
            // later.
            minuteSeek_ = std::abs(expected_ - from - 60) < 0.1;
        });
        atLong(7200ms, [this] {
            // Completes the forward check first, because the key below overwrites expected_. The
            // way back is measured from the position actually reached.
            minuteSeek_ = minuteSeek_ && std::abs(playback().position() - expected_) < 0.5;
            const double from = playback().position();
            smoke_.smokeArrow(Qt::Key_Left, Qt::AltModifier);
            expected_ = playback().lastSeekTarget();
            minuteBack_ = std::abs(from - expected_ - 60) < 0.1;
        });
        atLong(7800ms, [this] { minuteBack_ = minuteBack_ && std::abs(playback().position() - expected_) < 0.5; });
        at(8000ms, [this] { ui_.layout.fullscreen(); });
        if (airplay_) {
            at(9000ms, [this] { checkAirPlayControls(); });
        }
        at(10000ms, [this] { videoFullscreenVerified_ = videoOnlyLayout(); });
        at(12000ms, [this] {
            // fullscreen() toggles, so calling it without this test would enter full screen when
            // the step at 8 s had failed.
            if (ui_.layout.videoFullscreen()) {
                ui_.layout.fullscreen();
            }
        });
        if (airplay_) {
            at(12500ms, [this] {
                // Read before the output is told to stop, as the reference for the check one
                // second later.
                airplayReturnPosition_ = playback().position();
                if (AirPlayOutput* output = ui_.outputs.airplayOutput()) {
                    output->stopReturningToLocal(true);
                }
            });
        }
        at(13000ms, [this] {
            ui_.chrome.hideSeekPanel();
            // Sampled between hiding and showing, because showVideoControls follows at once and
            // the report is written much later.
            stripHidden_ = ui_.window.stage.seekPanel.isHidden();
            ui_.chrome.showVideoControls();
        });
        if (airplay_) {
            at(13500ms, [this] {
                // The signal alone is not enough: the flag survives only if playback is local
                // again, within 0.5 s of the stored position, and Now Playing is empty.
                airplayReturned_ = airplayReturned_ && !playback().usingAirPlay() &&
                                   std::abs(playback().position() - airplayReturnPosition_) < 0.5 &&
                                   !ui_.outputs.nowPlaying().info().has_value();
            });
        }
        atLong(14500ms, [this] {
            // Where a detected scene begins is not known in advance, so these steps test the
            // direction only: from 50 s, forward must end past 50.25, and backward must end more
            // than 0.25 s before its own origin. The gaps of 2.5 and 3 s give the detection time.
            sceneOrigin_ = playback().position();
            smoke_.smokeArrow(Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
        });
        atLong(17000ms, [this] {
            sceneForward_ = playback().position() > sceneOrigin_ + 0.25;
            sceneOrigin_ = playback().position();
            smoke_.smokeArrow(Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier);
        });
        atLong(20000ms, [this] {
            sceneBackward_ = playback().position() < sceneOrigin_ - 0.25;
            sceneOrigin_ = playback().position();
            smoke_.smokeArrow(Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
            expected_ = playback().lastSeekTarget();
        });
        at(21000ms, [this] {
            // This seek has a known target, so both its direction and the arrival are checked.
            commandThumbnail_ = expected_ > sceneOrigin_ + 0.25 && std::abs(playback().position() - expected_) < 0.5;
            ui_.chrome.showVideoControls();
        });
        at(22000ms, [this] { previousChecks(); });
        // The click at the end of the chain hides the strip; it is brought back 0.3 s before the
        // final snapshot and the seek_strip_visible reading.
        at(39700ms, [this] {
            ui_.chrome.allowSeekPanel();
            ui_.chrome.showVideoControls();
        });
        at(40000ms, [this] { finish(); });
    }

    // The previous-card key, less and more than 2 s into a card.
    void previousChecks() {
        // Any other count ends the chain here, so the previous-card, end-of-file and dismissal
        // flags all stay false.
        if (cards().size() != kSeekCards) {
            return;
        }
        playback().setPaused(true);
        const double card = cards()[4]->moment();
        const double previous = cards()[3]->moment();
        // With cards at 30 s and 40 s, the key pressed at 40.5 must land on 30, and pressed at
        // 42.5 must return to 40. The second press is nested in the first one's callback, so the
        // two seeks cannot overlap.
        seekAndPrevious(card + 0.5, previous, [this, card](bool grace) {
            previousGrace_ = grace;
            seekAndPrevious(card + 2.5, card, [this](bool restart) {
                previousRestart_ = restart;
                endChecks();
            });
        });
    }

    // Seeks to `from`, presses the key and waits for `landing`. The key is sent even if the first
    // position was missed, but `done` receives true only when both were reached. It is held by the
    // lambdas because the waits end after this call has returned.
    void seekAndPrevious(double from, double landing, std::function<void(bool)> done) {
        playback().seekTo(from);
        smoke_.smokeWaitPosition(from, [this, landing, done = std::move(done)](bool there) {
            smoke_.smokeArrow(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
            smoke_.smokeWaitPosition(landing, [there, done](bool landed) { done(there && landed); });
        });
    }

    // The end of the file: it stays loaded, plays again from the start, and can be left by the previous-card key.
    void endChecks() {
        // A quarter of a second is left to play, so the file runs into its end by itself; that is
        // why the pause is lifted here.
        playback().seekTo(playback().duration() - 0.25);
        playback().setPaused(false);
        smoke_.smokeWaitFor(
            kEndPatience, [this] { return atEnd(); },
            [this](bool ended) {
                eof_ = ended;
                // Pressed at the end, play must start over: the wait asks for a running, loaded
                // file below 2 s.
                playback().playPause();
                smoke_.smokeWaitFor(
                    kEndPatience,
                    [this] {
                        return playback().loaded() && !playback().ended() && !playback().paused() &&
                               playback().position() < 2;
                    },
                    [this](bool replayed) {
                        replay_ = replayed;
                        // The replay has left the end, so it is reached a second time before the
                        // previous-card key is tried from there.
                        playback().seekTo(playback().duration() - 0.25);
                        smoke_.smokeWaitFor(
                            kEndPatience, [this] { return atEnd(); },
                            [this](bool ended) {
                                smoke_.smokeArrow(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
                                smoke_.smokeWaitFor(
                                    kEndPatience,
                                    [this] {
                                        // In a file of 600 s the position must fall below 598,
                                        // which tells a real step back from staying in the last
                                        // quarter second.
                                        return playback().loaded() && !playback().ended() &&
                                               playback().position() < playback().duration() - 2;
                                    },
                                    [this, ended](bool back) {
                                        // `ended` belongs to the second run to the end; without
                                        // it, a key pressed before the end could pass.
                                        eofSeek_ = ended && back;
                                        dismissByClick();
                                    });
                            });
                    });
            });
    }

    // Both are required, since the check is that the media stays loaded once it has ended.
    bool atEnd() { return playback().ended() && playback().loaded(); }

    /// How a seek in flight approaches its target, for reading a run that missed one.
    void traceSeek() {
        // Position reports arrive during ordinary playback too; only those with a seek pending are
        // logged.
        if (!playback().seekPending()) {
            return;
        }
        const double elapsed =
            std::chrono::duration<double>(Playback::Clock::now() - playback().seekRequestedAt()).count();
        logLine(QString::asprintf("Smoke seek: target=%.3f observed=%.3f elapsed=%.3fs", playback().pendingSeek(),
                                  playback().position(), elapsed));
    }

    void dismissByClick() {
        playback().setPaused(true);
        // The strip is allowed and shown first, so that the press has something to dismiss. Its
        // state is read straight after the press, with no wait in between.
        ui_.chrome.allowSeekPanel();
        ui_.chrome.showVideoControls();
        smoke_.smokePointerEvent(QEvent::MouseButtonPress, {80, 20});
        clickDismiss_ = ui_.window.stage.seekPanel.isHidden();
    }

    /// The video alone fills the window: no sidebar, divider or toolbar, and the previews lie over the video.
    bool videoOnlyLayout() {
        MainWindow& window = ui_.window;
        Stage& stage = window.stage;
        // The frames must match the window exactly. The strip's parent being the stage shows that
        // it lies over the video and takes no room of its own.
        return ui_.layout.videoFullscreen() && window.sidebar.isHidden() && window.divider.isHidden() &&
               window.toolbar.isHidden() && frameInWindow(stage.video) == window.rect() &&
               stage.seekPanel.parentWidget() == &stage && frameInWindow(stage) == window.rect();
    }

    void checkAirPlayControls() {
        // Depends on the minute steps between 6.5 and 7.8 s, so it must run after them and before
        // the return at 12.5 s.
        airplayControls_ = playback().usingAirPlay() && minuteSeek_ && minuteBack_ && airplayMetadata();
        if (!smoke_.options().report.isEmpty()) {
            smoke_.saveImage(ui_.window.grab().toImage(), "airplay.png");
        }
    }

    /// What the receiver tells the system: the media's name and length, the receiver's own time, and a pause.
    bool airplayMetadata() {
        AirPlayOutput* output = ui_.outputs.airplayOutput();
        if (!output) {
            return false;
        }
        output->update();
        const auto& info = ui_.outputs.nowPlaying().info();
        const bool described = info && info->title == playback().videoName() && info->artist == "Tovrel" &&
                               !info->artwork.isNull() && std::abs(info->duration - playback().duration()) < 0.1 &&
                               std::abs(info->elapsed - output->position()) < 0.5 && info->rate == 0 &&
                               info->state == NowPlayingInfo::State::Paused;
        logLine(QString::asprintf("Smoke Now Playing: title/artwork/duration/paused seek metadata=%d", described));
        return described;
    }

    // Opening the target as a person would.

    void dialogShown(QDialog* dialog) {
        auto* sheet = qobject_cast<Sheet*>(dialog);
        if (!sheet) {
            return;
        }
        if (UrlForm* form = accessoryOf<UrlForm>(*sheet); form && form_ == SmokeForm::UrlDialog) {
            // A sheet answers with the index of its button, 0 for the first.
            connect(sheet, &Sheet::answered, this, [this, form = QPointer(form)](int button) {
                // The form may be gone by the time the answer arrives, hence the QPointer; the
                // length is then logged as 0. The text itself is not logged.
                logLine(QString::asprintf("URL dialog response=%d text_length=%lld", button,
                                          form ? static_cast<long long>(form->url.text().size()) : 0LL));
                // Once true it stays true, so a later dialog that is cancelled does not undo an
                // earlier submission.
                urlSubmitted_ = urlSubmitted_ || button == 0;
            });
            if (!urlSubmitted_) {
                smoke_.after(kDialogPause, [this, sheet = QPointer(sheet), form = QPointer(form)] {
                    // Tested again after the pause, because within those 200 ms the sheet may have
                    // been closed or already answered.
                    if (sheet && form && !urlSubmitted_) {
                        submitUrl(*sheet, *form);
                    }
                });
            }
        }
        // Same course as the URL dialog, with its own flag; the form_ test keeps a run from
        // filling in a dialog that belongs to another kind of target.
        if (ServerForm* form = accessoryOf<ServerForm>(*sheet); form && form_ == SmokeForm::FileBrowser) {
            connect(sheet, &Sheet::answered, this,
                    [this](int button) { serverSubmitted_ = serverSubmitted_ || button == 0; });
            if (!serverSubmitted_) {
                smoke_.after(kDialogPause, [this, sheet = QPointer(sheet), form = QPointer(form)] {
                    if (sheet && form && !serverSubmitted_) {
                        submitServer(*sheet, *form);
                    }
                });
            }
        }
    }

    void submitUrl(Sheet& sheet, UrlForm& form) {
        typeOver(form.url, smoke_.options().smoke);
        logLine(QString::asprintf("URL dialog editing: field_length=%lld editor_length=%lld",
                                  static_cast<long long>(form.url.text().size()),
                                  static_cast<long long>(form.url.displayText().size())));
        smoke_.smokeClick(sheet.button(0));
    }

    void submitServer(Sheet& sheet, ServerForm& form) {
        // A user name and password in the target are cut off before typing, so the host field does
        // not show them in the picture taken next.
        typeOver(form.host, QUrl(smoke_.options().smoke).adjusted(QUrl::RemoveUserInfo).toString());
        if (!smoke_.options().report.isEmpty()) {
            smoke_.saveImage(sheet.grab().toImage(), "connect.png");
        }
        smoke_.smokeClick(sheet.button(0));
    }

    /// After each listing: the first folder of the server, then the first video in it.
    void openFromBrowser() {
        // Later listings are ignored once a video has been chosen, so browsing on does not start
        // another one.
        if (browserPlayed_) {
            return;
        }
        const QList<Entry>& entries = ui_.browser.entries();
        for (int row = 0; row < entries.size(); ++row) {
            const Entry& entry = entries[row];
            // The first listing is searched for a folder, the following ones for a video that is
            // not a folder. A listing without a match changes nothing, and the search goes on at
            // the next one.
            if (folderOpened_ ? !entry.dir && entry.video : entry.dir) {
                (folderOpened_ ? browserPlayed_ : folderOpened_) = true;
                ui_.window.sidebar.table.selectOnly(row);
                ui_.browser.openSelected();
                return;
            }
        }
    }

    void finish() {
        smoke_.saveFinalSnapshot();
        qint64 ready = 0;
        qint64 images = 0;
        for (const TovrelSeekCard* card : cards()) {
            // Adds a bool as 0 or 1, so nine finished cards out of twelve give 9.
            ready += card->ready();
            images += !card->preview().isNull();
        }
        const QString hwdec = playback().hwdec();
        // Mixes two kinds of value: the flags tell what earlier steps saw, while loaded, position,
        // the counts and the strip's visibility are read at this moment.
        QJsonObject report = {
            {"loaded", playback().loaded()},
            {"position", playback().position()},
            {"duration", playback().duration()},
            {"buffered", playback().buffered()},
            {"hardware_decoder", hwdec},
            {"seek_requested", seeked_},
            {"screenshot_saved", QFileInfo::exists(smoke_.imagePath("playback.png"))},
            {"entered_fullscreen", ui_.layout.enteredFullscreen()},
            {"exited_fullscreen", ui_.layout.exitedFullscreen()},
            {"video_only_fullscreen", videoFullscreenVerified_},
            {"entries", ui_.browser.entries().size()},
            {"thumbnails", ui_.browser.model().thumbnailPaths().size()},
            {"renderer", ui_.window.stage.video.rendering() ? 1 : 0},
            {"seek_points", cards().size()},
            {"seek_points_ready", ready},
            {"seek_images", images},
            {"thumbnail_click_seek", cardClicked_},
            {"shift_buffered_seek", shiftSeek_},
            {"option_minute_forward", minuteSeek_},
            {"option_minute_backward", minuteBack_},
            {"detected_scene_forward", sceneForward_},
            {"detected_scene_backward", sceneBackward_},
            {"command_option_thumbnail", commandThumbnail_},
            {"previous_within_two_seconds", previousGrace_},
            {"previous_after_two_seconds", previousRestart_},
            {"eof_keeps_video_loaded", eof_},
            {"replay_after_eof", replay_},
            {"seek_after_eof", eofSeek_},
            {"click_dismisses_previews", clickDismiss_},
            {"saved_sources", ui_.sources.hosts().size()},
            {"seek_strip_hidden", stripHidden_},
            {"seek_strip_visible", ui_.window.stage.seekPanel.isHidden() ? 0 : 1},
        };
        // A step that did not run passes, so that a runner can read every key the same way.
        const auto passedUnless = [](bool ran, bool result) { return !ran || result ? 1 : 0; };
        // A run without AirPlay gives 1 whatever the flag says; a run with it gives 1 only if the
        // flag is true.
        report.insert("airplay_native_ready", passedUnless(airplay_, airplayReady_));
        report.insert("airplay_handoff", passedUnless(airplay_, airplayActive_));
        report.insert("airplay_controls", passedUnless(airplay_, airplayControls_));
        report.insert("airplay_local_return", passedUnless(airplay_, airplayReturned_));
        const bool fileBrowser = form_ == SmokeForm::FileBrowser;
        report.insert("filebrowser_dialog_submitted", passedUnless(fileBrowser, serverSubmitted_));
        report.insert("filebrowser_folder_opened", passedUnless(fileBrowser, folderOpened_));
        report.insert("filebrowser_video_selected", passedUnless(fileBrowser, browserPlayed_));
        logLine(QString::asprintf("Smoke test complete: loaded=%d position=%.2f hwdec=%s", playback().loaded(),
                                  playback().position(), qPrintable(hwdec)));
        smoke_.finishWithReport(report);
    }

    Playback& playback() { return ui_.playback; }
    const QList<TovrelSeekCard*>& cards() const { return ui_.seekPanel.seekCards(); }

    SmokeForm form_ = SmokeForm::Local;
    bool airplay_ = false;

    bool seeked_ = false;
    // One target at a time, shared by the card, arrow and minute steps: each seek overwrites it,
    // so a result has to be taken before the next key is sent.
    double expected_ = 0;
    bool cardClicked_ = false;
    bool shiftSeek_ = false;
    bool minuteSeek_ = false;
    bool minuteBack_ = false;
    double sceneOrigin_ = 0;
    bool sceneForward_ = false;
    bool sceneBackward_ = false;
    bool commandThumbnail_ = false;
    bool stripHidden_ = false;
    bool previousGrace_ = false;
    bool previousRestart_ = false;
    bool eof_ = false;
    bool replay_ = false;
    bool eofSeek_ = false;
    bool clickDismiss_ = false;
    bool videoFullscreenVerified_ = false;

    bool airplayReady_ = false;
    bool airplayActive_ = false;
    // Set by the signal when the output returns, then narrowed by the step at 13.5 s.
    bool airplayReturned_ = false;
    bool airplayControls_ = false;
    double airplayReturnPosition_ = 0;

    bool urlSubmitted_ = false;
    bool serverSubmitted_ = false;
    bool folderOpened_ = false;
    bool browserPlayed_ = false;
};

}  // namespace

std::unique_ptr<SmokeScenario> makePlaybackScenario(SmokeHarness& smoke) {
    return std::make_unique<PlaybackScenario>(smoke);
}

}  // namespace tovrel::native
