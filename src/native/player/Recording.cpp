/*
 * Starts and stops clips of what is playing, has the back end make them, and shows on a badge how
 * they stand. Each recording has a serial number, sent with the start, stop and cancel actions and
 * returned in the back end's events. Stopping moves the serial into the set of running exports,
 * where it stays until a final event arrives, so a new recording can run while earlier ones are
 * still being saved. Quitting is held back until that set is empty.
 */
#include "native/player/Recording.h"

#include <QApplication>
#include <cmath>

#include "native/Action.h"
#include "native/desktop/FileManager.h"
#include "native/player/Playback.h"
#include "native/player/RemotePlayback.h"
#include "native/player/TimeText.h"
#include "native/window/InputRouter.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// How long a result stays on the badge. No timer ends it: the first playback tick after the 8
// seconds hides it, so it may stay up to about half a second longer.
constexpr auto kResultDuration = 8s;
constexpr int kBadgeWidest = 270;
constexpr int kBadgeHeight = 26;
constexpr int kBadgeMargin = 12;

/// The back end's choice of audio, and no audio at all.
constexpr int kDefaultAudio = -2;
constexpr int kNoAudio = -1;

}  // namespace

Recording::Recording(MainWindow& window, WindowLayout& layout, Player& player, Playback& playback, Notices& notices,
                     InputRouter& input, MainMenu& menu)
    : window_(window), layout_(layout), player_(player), playback_(playback), notices_(notices) {
    connect(&input, &InputRouter::recordingRequested, this, &Recording::startRecordingGIF);
    // Shift is read at the moment the action fires, and picks a GIF over a video.
    connect(&menu.toggleRecording, &QAction::triggered, this,
            [this] { startRecordingGIF(QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
    connect(&menu.recordGIF, &QAction::triggered, this, [this] { startRecordingGIF(true); });
    connect(&window.stage.recordBadge, &QAbstractButton::clicked, this, &Recording::recordBadgeClicked);
    connect(&window.stage, &Stage::laidOut, this, &Recording::layoutRecordingIndicator);

    // A clip never spans a seek, the end of its file or another file.
    connect(&playback, &Playback::aboutToSeek, this, &Recording::stopRecording);
    connect(&playback, &Playback::fileEnded, this, &Recording::stopRecording);
    connect(&playback, &Playback::ending, this, &Recording::stopRecording);
    // `fileEnded` is silent while a remote output plays, so the end is looked for here too. This
    // runs with every frame, hence the cheap test first.
    connect(&playback, &Playback::refreshed, this, [this] {
        if (recording_ && playback_.ended()) {
            stopRecording();
        }
    });
    connect(&playback, &Playback::ticked, this, [this] { updateRecordingIndicator(false); });
    connect(&playback, &Playback::fileLoaded, this, [this] { updateRecordingIndicator(false); });
    connect(&playback, &Playback::stopped, this, [this] { updateRecordingIndicator(false); });
}

// The position to cut at, never negative or infinite. At the end of the file it is the whole
// length; locally the player itself is asked, which waits for its answer, and the stored position
// serves only when it has none.
double Recording::recordingPosition() const {
    if (playback_.ended() && playback_.duration() > 0) {
        return playback_.duration();
    }
    double position = playback_.position();
    if (playback_.usingAirPlay()) {
        position = playback_.remoteOutput()->position();
    } else if (const QVariant read = player_.read("time-pos"); read.isValid()) {
        position = read.toDouble();
    }
    return std::isfinite(position) && position > 0 ? position : 0;
}

// A toggle: while a clip is being recorded, any request stops it, whichever format it asks for.
void Recording::startRecordingGIF(bool gif) {
    if (recording_) {
        stopRecording();
        return;
    }
    if (!playback_.loaded() || playback_.ended() || playback_.seekPending() || playback_.playbackSession().isEmpty()) {
        notices_.showStatus("Play a video before recording.");
        return;
    }
    if (playback_.audioOnly()) {
        notices_.showStatus("This file is sound alone: it has no picture to record.");
        return;
    }
    recording_ = true;
    recordingGIF_ = gif;
    // Set before the badge is updated below, which counts the elapsed seconds from here.
    recordStart_ = recordingPosition();
    recordSession_ = playback_.playbackSession();
    // Events about earlier exports keep their own number, so they cannot be taken for this
    // recording.
    ++recordSerial_;
    // Elapsed seconds are never negative, so this matches none of them.
    recordShownSeconds_ = -1;
    recordSavedPath_.clear();
    recordNotice_.clear();
    updateRecordingIndicator(true);
    TovrelSendAction("record-start", {{"query", static_cast<qint64>(recordSerial_)},
                                      {"session", recordSession_},
                                      {"position", recordStart_},
                                      {"duration", playback_.duration()},
                                      {"format", gif ? "gif" : "mp4"},
                                      {"audio_track", audioTrack()}});
}

// Gives the stream's index within the file, not the player's own track number. In a file with
// video at 0, subtitles at 1 and sound at 2, `aid` is 1 but the result is 2. An `aid` that is no
// integer means that no track is selected; a selected track without an index leaves the choice to
// the back end.
int Recording::audioTrack() const {
    if (playback_.usingAirPlay()) {
        return kDefaultAudio;
    }
    const QVariant selected = player_.read("aid");
    if (selected.typeId() != QMetaType::LongLong) {
        return kNoAudio;
    }
    const QVariant index = player_.read("current-tracks/audio/ff-index");
    return index.typeId() == QMetaType::LongLong ? static_cast<int>(index.toLongLong()) : kDefaultAudio;
}

// One event can reach this through several signals, so calls after the first do nothing.
void Recording::stopRecording() {
    if (!recording_) {
        return;
    }
    const double position = recordingPosition();
    recording_ = false;
    // Entered before the action is sent, since a `saving` event for a serial that is not in the
    // set is ignored.
    recordExports_.insert(recordSerial_);
    updateRecordingIndicator(true);
    TovrelSendAction(
        "record-stop",
        {{"query", static_cast<qint64>(recordSerial_)}, {"session", recordSession_}, {"position", position}});
}

// Does what the badge's text offers at the time, in the same order of precedence as
// `updateRecordingIndicator`: stop, cancel, or show the saved file and dismiss the notice.
void Recording::recordBadgeClicked() {
    if (recording_) {
        stopRecording();
        return;
    }
    if (!recordExports_.empty()) {
        // The last element is the highest serial, so the latest export. It stays in the set until
        // the back end reports its end.
        TovrelSendAction("record-cancel", {{"query", static_cast<qint64>(*recordExports_.rbegin())}});
        return;
    }
    if (!recordSavedPath_.isEmpty()) {
        revealInFileManager(recordSavedPath_);
    }
    recordNotice_.clear();
    updateRecordingIndicator(true);
}

void Recording::receiveRecording(const Event& event) {
    emit eventReceived(event);
    const QString state = event.text("state");
    if (state == "started") {
        return;
    }
    const auto serial = static_cast<std::uint64_t>(event.integer("query"));
    if (state == "saving") {
        // Every export is in the list from its stop on; one that is not has ended already, and a quit held back for it
        // would never go on.
        if (!recordExports_.contains(serial)) {
            return;
        }
    } else {
        // Every state other than `started` and `saving` is final for its serial.
        recordExports_.erase(serial);
        // The serial must match: when export 4 finishes while recording 5 runs, only 4 is removed
        // and 5 goes on.
        if (recording_ && serial == recordSerial_) {
            // A start that the back end refused.
            recording_ = false;
        }
        recordNotice_ = event.text("text");
        recordSavedPath_ = event.text("path");
        recordNoticeUntil_ = Clock::now() + kResultDuration;
        notices_.showStatus(recordNotice_);
    }
    updateRecordingIndicator(true);
    if (recordQuitPending_ && !recording_ && recordExports_.empty()) {
        recordQuitPending_ = false;
        emit quitResumed();
    }
}

// Returns true when the caller must not quit yet but wait for `quitResumed`. Stopping first moves
// a running recording into the set, so the one test covers it as well.
bool Recording::deferQuit() {
    stopRecording();
    if (recordExports_.empty()) {
        return false;
    }
    recordQuitPending_ = true;
    notices_.showStatus("Finishing recordings before quitting…");
    return true;
}

// `force` is for changes of state and redraws everything. Without it, as on each tick, the badge
// changes only when a new second has begun or a notice has run out.
void Recording::updateRecordingIndicator(bool force) {
    Button& button = window_.stage.controls.recordButton;
    button.setEnabled(playback_.loaded() || recording_);
    if (force) {
        button.setSymbol(recording_ ? "stop-circle-fill" : "record-circle");
        button.setAccessibleName(recording_ ? "Stop recording" : "Record video");
        button.setTint(recording_ ? theme::systemRed() : QColor());
    }

    if (recording_) {
        // Uses the stored position, so that a tick never waits for the player. It may lag behind
        // the start, which was asked of the player: 12.3 against 12.4 would give a negative time
        // and counts as 0.
        const qint64 elapsed = static_cast<qint64>(std::max(playback_.position() - recordStart_, 0.0));
        if (!force && elapsed == recordShownSeconds_) {
            return;
        }
        recordShownSeconds_ = elapsed;
        showBadge(QString("● %1 %2 · R to stop")
                      .arg(recordingGIF_ ? "GIF" : "REC", TovrelTimeText(static_cast<double>(elapsed))),
                  theme::systemRed(), "Stop and save this recording (R)");
    } else if (!recordExports_.empty()) {
        if (!force) {
            return;
        }
        showBadge(recordExports_.size() == 1 ? "Saving recording… · Cancel" : "Saving recordings… · Cancel latest",
                  theme::white(0.91), "Cancel the latest recording export");
    } else if (!recordNotice_.isEmpty() && Clock::now() < recordNoticeUntil_) {
        if (!force) {
            return;
        }
        showBadge(recordNotice_, theme::white(0.91), recordSavedPath_.isEmpty() ? recordNotice_ : recordSavedPath_);
    } else {
        // Reached without `force` too, which is how an expired notice disappears.
        showBadge({}, {}, {});
    }
}

// An empty title hides the badge. The other notices are laid out again only when it appears or
// disappears, not when its text changes.
void Recording::showBadge(const QString& title, const QColor& tint, const QString& toolTip) {
    Button& badge = window_.stage.recordBadge;
    // `isHidden` tells the badge's own state, whether or not its window is on screen.
    const bool wasHidden = badge.isHidden();
    if (title.isEmpty()) {
        badge.hide();
    } else {
        badge.setTitle(title);
        badge.setAccessibleName(title);
        badge.setTint(tint);
        badge.setToolTip(toolTip);
        layoutRecordingIndicator();
        badge.show();
    }
    if (wasHidden != badge.isHidden()) {
        window_.stage.layoutNotices();
    }
}

void Recording::layoutRecordingIndicator() {
    Button& badge = window_.stage.recordBadge;
    badge.raise();
    const QRect video = window_.stage.video.geometry();
    // In a video 800 wide the badge gets its full 270, in one 200 wide it gets 176, and below 24
    // it shrinks to 0.
    const int width = std::min(std::max(video.width() - 2 * kBadgeMargin, 0), kBadgeWidest);
    const bool overTitle = layout_.compact() || layout_.videoFullscreen();
    const int top = overTitle ? 36 : 10;
    // `right()` is the last column inside the rectangle, hence the 1. A video from 0 to 799 puts
    // the badge at 518, ending 12 before the edge.
    badge.setGeometry(video.right() + 1 - width - kBadgeMargin, video.top() + top, width, kBadgeHeight);
}

}  // namespace tovrel::native
