#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <set>

#include "native/Event.h"

namespace tovrel::native {

class InputRouter;
class MainMenu;
class MainWindow;
class Notices;
class Playback;
class Player;
class WindowLayout;

/// Clip recording: R marks the start and the end, the back end cuts and saves the clip. Several exports may run while
/// playback goes on; the badge over the video shows the running recording, then the exports, then the result.
///
/// `recording` events count whatever their `query`, since each names the export it is about.
class Recording : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    Recording(MainWindow& window, WindowLayout& layout, Player& player, Playback& playback, Notices& notices,
              InputRouter& input, MainMenu& menu);

    /// Starts a recording, or stops the running one.
    void startRecordingGIF(bool gif);
    /// Ends the running recording, if any.
    void stopRecording();
    /// Where the marks are set: the end once the file has ended, else what is on screen.
    double recordingPosition() const;
    void receiveRecording(const Event& event);

    /// Unforced, it changes the badge only when the shown second has moved or a notice has expired.
    void updateRecordingIndicator(bool force);
    void layoutRecordingIndicator();
    void recordBadgeClicked();

    /// On the way out: stops the running recording and, while exports run, holds the quit back. Once the last one has
    /// ended, `quitResumed` asks for the quit again.
    bool deferQuit();

    bool recording() const { return recording_; }
    bool recordingGIF() const { return recordingGIF_; }
    std::uint64_t recordSerial() const { return recordSerial_; }
    double recordStart() const { return recordStart_; }
    /// The recordings whose export runs or is about to start.
    const std::set<std::uint64_t>& recordExports() const { return recordExports_; }
    const QString& recordSavedPath() const { return recordSavedPath_; }
    bool quitPending() const { return recordQuitPending_; }

signals:
    /// Every `recording` event, before it is handled.
    void eventReceived(const Event& event);
    /// A quit was held back and the last export has ended.
    void quitResumed();

private:
    int audioTrack() const;
    void showBadge(const QString& title, const QColor& tint, const QString& toolTip);

    MainWindow& window_;
    WindowLayout& layout_;
    Player& player_;
    Playback& playback_;
    Notices& notices_;

    bool recording_ = false;
    bool recordingGIF_ = false;
    std::uint64_t recordSerial_ = 0;
    QString recordSession_;
    double recordStart_ = 0;
    qint64 recordShownSeconds_ = -1;
    std::set<std::uint64_t> recordExports_;
    QString recordNotice_;
    Clock::time_point recordNoticeUntil_;
    QString recordSavedPath_;
    bool recordQuitPending_ = false;
};

}  // namespace tovrel::native
