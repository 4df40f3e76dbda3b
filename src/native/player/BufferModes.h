#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>

#include "native/Event.h"

namespace tovrel::native {

class MainMenu;
class MainWindow;
class Notices;
class Playback;
class Player;
class SuspendInhibitor;

/// How much the player and the back end buffer, chosen with one button that cycles through the modes, and the full
/// download of the playing file that the third mode asks for, with the badge that announces a saved copy.
///
/// The download itself is the back end's; this follows only the `full-download` events of the one it asked for last.
class BufferModes : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    enum Mode {
        BufferModeNormal = 0,
        BufferModeExtra = 1,
        /// Extra buffering, and a copy of the whole file in Downloads/Tovrel. Only for files from network sources.
        BufferModeFullDownload = 2,
    };

    BufferModes(MainWindow& window, Player& player, Playback& playback, Notices& notices, MainMenu& menu);
    ~BufferModes() override;

    /// The button's action: the next mode.
    void resilient();
    /// Makes the button, the suspend inhibitor, the player and the remote output match the mode.
    void applyBufferMode();
    void sendBufferMode();
    /// Forgets the full download when the playing file changes. A full download falls back to extra buffering.
    void resetFullDownload();
    void receiveFullDownload(const Event& event);
    void receivePreferences(const Event& event);
    /// Shows the last saved download, else the folder of downloads, else says where they will appear.
    void showDownloads();
    /// On the way out: an unfinished full download is abandoned for extra buffering.
    void leaveUnfinishedDownload();

    int bufferMode() const { return bufferMode_; }
    bool downloadComplete() const { return downloadComplete_; }
    /// For the self-tests, which download the same file twice.
    void setDownloadComplete(bool complete) { downloadComplete_ = complete; }
    /// Held while a full download runs.
    const SuspendInhibitor* downloadActivity() const { return downloadActivity_.get(); }
    const QString& downloadDirectory() const { return downloadDirectory_; }
    const QString& lastDownloadedPath() const { return lastDownloadedPath_; }

private:
    void showProgress(const Event& event);
    void announceSaved(const QString& path);
    void hideExpiredBadge();

    MainWindow& window_;
    Player& player_;
    Playback& playback_;
    Notices& notices_;

    int bufferMode_ = BufferModeNormal;
    std::uint64_t bufferModeQuery_ = 0;
    bool downloadComplete_ = false;
    std::unique_ptr<SuspendInhibitor> downloadActivity_;
    QString downloadDirectory_;
    QString lastDownloadedPath_;
    Clock::time_point downloadNoticeUntil_;
};

}  // namespace tovrel::native
