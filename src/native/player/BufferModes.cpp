/*
 * Cycles through the buffering modes and carries the chosen one to the button, the local player, a
 * remote output and the back end. The state is bufferMode_ and downloadComplete_: code here that
 * changes them then calls applyBufferMode(), and sendBufferMode() where the back end has to hear
 * of it. Each send takes a new number from bufferModeQuery_, and the events that come back are
 * matched against that number and the playback session. A saved file puts up a badge, which the
 * ticks of Playback take away again.
 */
#include "native/player/BufferModes.h"

#include <QDir>
#include <QFileInfo>

#include "native/Action.h"
#include "native/desktop/FileManager.h"
#include "native/desktop/SuspendInhibitor.h"
#include "native/desktop/Wording.h"
#include "native/player/Playback.h"
#include "native/player/RemotePlayback.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kSavedNoticeDuration = 15s;
constexpr double kGibibyte = 1024.0 * 1024 * 1024;

struct Look {
    const char* symbol;
    const char* description;
    const char* toolTip;
    const char* value;
};

Look lookOf(int mode, bool complete, bool online) {
    switch (mode) {
        case BufferModes::BufferModeFullDownload:
            if (complete) {
                return {"arrow-down-circle", "Download full video",
                        "Video saved in Downloads/Tovrel · click for normal buffering", "Saved"};
            }
            return {"arrow-down-circle", "Download full video",
                    "Downloading full video, including while paused · click to stop and return to normal buffering",
                    "Downloading"};
        case BufferModes::BufferModeExtra:
            return {"wifi", "Unstable connection mode",
                    online ? "Extra buffering · click again to download the full video"
                           : "Extra buffering · click for normal buffering",
                    "Extra buffering"};
        default:
            return {"wifi", "Unstable connection mode",
                    "Normal buffering · click for extra buffering, then again to download the full video",
                    "Normal buffering"};
    }
}

// Normal buffering has no tint: a default QColor is invalid, which applyBufferMode() checks before
// it thins the colour for the bezel.
QColor tintOf(int mode, bool complete) {
    switch (mode) {
        case BufferModes::BufferModeFullDownload: return complete ? theme::systemGreen() : theme::systemBlue();
        case BufferModes::BufferModeExtra: return theme::systemPurple();
        default: return {};
    }
}

}  // namespace

BufferModes::BufferModes(MainWindow& window, Player& player, Playback& playback, Notices& notices, MainMenu& menu)
    : window_(window), player_(player), playback_(playback), notices_(notices) {
    connect(&window.stage.controls.resilientButton, &QAbstractButton::clicked, this, &BufferModes::resilient);
    connect(&window.stage.downloadBadge, &QAbstractButton::clicked, this, &BufferModes::showDownloads);
    connect(&menu.showDownloads, &QAction::triggered, this, &BufferModes::showDownloads);
    connect(&playback, &Playback::ending, this, &BufferModes::resetFullDownload);
    // Playback sets its online flag before it emits starting, so this pass, after the one on
    // ending, gives the button the tool tip that fits the new file.
    connect(&playback, &Playback::starting, this, &BufferModes::applyBufferMode);
    connect(&playback, &Playback::ticked, this, &BufferModes::hideExpiredBadge);
    applyBufferMode();
}

// Defined here because the header only declares SuspendInhibitor, and unique_ptr needs the
// complete type to delete it.
BufferModes::~BufferModes() = default;

void BufferModes::resilient() {
    // The third mode is in the cycle only while an online file is loaded. With 3 modes the button
    // goes 0, 1, 2, 0; with 2 it goes 0, 1, 0.
    const int modes = playback_.onlineVideo() && playback_.loaded() ? 3 : 2;
    bufferMode_ = (bufferMode_ + 1) % modes;
    applyBufferMode();
    sendBufferMode();
    if (bufferMode_ == BufferModeFullDownload) {
        notices_.showStatus("Downloading full video · saved in Downloads/Tovrel");
    } else if (bufferMode_ == BufferModeExtra) {
        notices_.showStatus(playback_.onlineVideo() ? "Extra buffering · click again to download the full video"
                                                    : "Extra buffering enabled");
    } else {
        notices_.showStatus("Normal buffering");
    }
}

void BufferModes::applyBufferMode() {
    // downloadComplete_ outlasts a change of mode, so coming back to the full download of a file
    // already saved shows "Saved" and holds no inhibitor.
    const bool downloading = bufferMode_ == BufferModeFullDownload && !downloadComplete_;
    // This method runs again for the same mode, so an inhibitor already held is kept.
    if (downloading && !downloadActivity_) {
        downloadActivity_ = std::make_unique<SuspendInhibitor>("Downloading the selected video");
    } else if (!downloading) {
        downloadActivity_.reset();
    }

    Button& button = window_.stage.controls.resilientButton;
    const bool extra = bufferMode_ != BufferModeNormal;
    // setChecked() does not emit clicked(), so this cannot lead back into resilient().
    button.setChecked(extra);
    const QColor tint = tintOf(bufferMode_, downloadComplete_);
    button.setTint(tint);
    QColor wash = tint;
    if (wash.isValid()) {
        wash.setAlphaF(0.22F);
    }
    button.setBezelColor(wash);
    const Look look = lookOf(bufferMode_, downloadComplete_, playback_.onlineVideo());
    button.setSymbol(look.symbol);
    button.setAccessibleName(wording(look.description));
    button.setToolTip(look.toolTip);
    button.setAccessibleDescription(look.value);

    if (RemotePlayback* output = playback_.remoteOutput()) {
        output->setBufferSeconds(extra ? 120 : 30);
    }
    // Time and bytes both limit the cache, and both grow fourfold: 64 MiB in 30 s and 256 MiB in
    // 120 s are each about 17.9 Mbit/s, above which the bytes run out first. The lower cache-secs
    // and demuxer-max-bytes repeat those in Playback::createPlayer(); change them together.
    player_.setOption("cache-secs", extra ? "120" : "30");
    player_.setOption("demuxer-max-bytes", extra ? "256MiB" : "64MiB");
    // Seconds of data to gather after the cache ran dry before playback goes on: a longer wait,
    // but fewer stops in a row.
    player_.setOption("cache-pause-wait", extra ? "8" : "1");
}

void BufferModes::sendBufferMode() {
    ++bufferModeQuery_;
    TovrelSendAction("buffer-mode", {{"mode", bufferMode_},
                                     {"session", playback_.playbackSession()},
                                     {"query", static_cast<qint64>(bufferModeQuery_)}});
}

void BufferModes::resetFullDownload() {
    downloadComplete_ = false;
    // A new number without a send is enough to make late events of the old request stale.
    ++bufferModeQuery_;
    if (bufferMode_ == BufferModeFullDownload) {
        bufferMode_ = BufferModeExtra;
    }
    applyBufferMode();
}

void BufferModes::leaveUnfinishedDownload() {
    // A finished download keeps its mode, and nothing is sent.
    if (bufferMode_ == BufferModeFullDownload && !downloadComplete_) {
        bufferMode_ = BufferModeExtra;
        applyBufferMode();
        sendBufferMode();
    }
}

void BufferModes::receiveFullDownload(const Event& event) {
    const bool current =
        playback_.owns(event) && static_cast<std::uint64_t>(event.integer("query")) == bufferModeQuery_;
    const QString state = event.text("state");
    // Handled before the check for stale events: a copy saved for an earlier file or request is
    // still on disk, so it is remembered and announced, but only a current one marks this file as
    // complete.
    if (state == "saved") {
        const QString path = event.text("path");
        lastDownloadedPath_ = path;
        downloadDirectory_ = QFileInfo(path).absolutePath();
        if (current) {
            downloadComplete_ = true;
            applyBufferMode();
            // Clears only the notice that the download began; any other message stays.
            if (notices_.statusText().startsWith("Downloading")) {
                notices_.showStatus({});
            }
        }
        announceSaved(path);
        return;
    }
    if (!current || bufferMode_ != BufferModeFullDownload) {
        return;
    }
    if (state == "progress") {
        showProgress(event);
    } else if (state == "failed") {
        bufferMode_ = BufferModeExtra;
        applyBufferMode();
        // Also takes a new number, so further events of the failed request are ignored.
        sendBufferMode();
        notices_.showStatus(event.text("text"));
    } else {
        notices_.showStatus(event.text("text"));
    }
}

void BufferModes::showProgress(const Event& event) {
    const double bytes = event.number("bytes");
    const double total = event.number("total");
    // The floor of 1 keeps a total of 0 from dividing by zero. 1.5 GiB of 6 GiB gives 25%.
    const double percent = bytes * 100 / std::max(total, 1.0);
    Button& button = window_.stage.controls.resilientButton;
    // Stands until the next progress event or applyBufferMode(), which puts back the text of
    // lookOf().
    button.setToolTip(QString::asprintf("Downloading %.0f%% · %.1f / %.1f GiB · continues while paused · click to stop",
                                        percent, bytes / kGibibyte, total / kGibibyte));
    button.setAccessibleDescription(QString::asprintf("Downloading %.0f%%", percent));
}

void BufferModes::announceSaved(const QString& path) {
    Button& badge = window_.stage.downloadBadge;
    const QString title = "Saved " + QFileInfo(path).fileName() + " · " + wording("Show in Finder");
    badge.setTitle(title);
    badge.setToolTip(path + "\n" + wording("Kept on this device. Delete it in Finder when you no longer need it."));
    badge.setAccessibleName(title);
    // Another saved file starts the time afresh.
    downloadNoticeUntil_ = Clock::now() + kSavedNoticeDuration;
    badge.show();
    window_.stage.layoutNotices();
}

void BufferModes::hideExpiredBadge() {
    Button& badge = window_.stage.downloadBadge;
    // Checked on each tick, 500 ms apart, so the badge can outstay its time by about that much.
    // isHidden() tells of the badge itself, where isVisible() would also be false in a hidden
    // window.
    if (!badge.isHidden() && Clock::now() >= downloadNoticeUntil_) {
        badge.hide();
    }
}

void BufferModes::receivePreferences(const Event& event) {
    // Without the key, the folder known so far stays, be it from earlier preferences or from a
    // saved file.
    if (event.has("download_directory")) {
        downloadDirectory_ = event.text("download_directory");
    }
}

void BufferModes::showDownloads() {
    // The file may have been moved or deleted since it was saved, so the disk is asked each time.
    if (!lastDownloadedPath_.isEmpty() && QFileInfo::exists(lastDownloadedPath_)) {
        revealInFileManager(lastDownloadedPath_);
    } else if (!downloadDirectory_.isEmpty() && QDir(downloadDirectory_).exists()) {
        openFolder(downloadDirectory_);
    } else {
        notices_.showStatus("Completed video downloads will appear in Downloads/Tovrel.");
    }
    window_.stage.downloadBadge.hide();
}

}  // namespace tovrel::native
