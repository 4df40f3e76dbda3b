#pragma once

#include <QObject>
#include <QProgressBar>
#include <functional>
#include <optional>

#include "native/desktop/AirPlayPlayer.h"
#include "native/desktop/FrameGrabber.h"
#include "native/desktop/NowPlaying.h"
#include "native/desktop/PackagingWatch.h"
#include "native/desktop/RoutePicker.h"
#include "native/desktop/StreamPlayer.h"
#include "native/player/RemotePlayback.h"
#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Popover.h"

namespace tovrel::native {

class SuspendInhibitor;

/// Plays the current file's presentation, served by the back end on the local network, on an AirPlay receiver: it
/// plays the URL, waits for the receiver to take over, hands playback over at the local position and pause state,
/// mirrors the receiver's state and seeks exactly, also inside a stream that is still being produced. It ends exactly
/// once and says where playback stood. In test mode this machine stands in for the receiver.
class AirPlayOutput : public QObject, public RemotePlayback {
    Q_OBJECT

public:
    using StopCallback = std::function<void(bool returning, double position, bool paused, const QString& error)>;

    explicit AirPlayOutput(NowPlaying& nowPlaying);
    ~AirPlayOutput() override;

    void showFrom(const QWidget& anchor);
    /// The back end's presentation is ready at this URL.
    void prepareURL(const QString& url);
    void preparationProgress(const QString& text);
    /// Ends the output with this error, going on here if it was playing.
    void fail(const QString& text);
    void startAt(double seconds, bool paused);
    /// Swaps in a presentation prepared again after an equalizer change, keeping the position and the pause state.
    void replacePresentation(const QString& url, bool progressive, bool audioOnly, double duration, int subtitle);
    void cancelReplacement();

    void seekTo(double seconds) override;
    void setPlaybackPaused(bool paused) override;
    void update() override;
    void stopReturningToLocal(bool returning) override;
    void setBufferSeconds(double seconds) override;
    void captureFrame(std::function<void(const QImage&)> done) override;

    double position() const override { return position_; }
    double duration() const override { return duration_; }
    double buffered() const override { return buffered_; }
    bool paused() const override { return paused_; }
    bool ended() const override { return ended_; }
    bool waitingForBuffer() const override { return waitingForBuffer_; }
    bool presenting() const override { return !stopped_ && (popover_.isVisible() || selecting_); }

    /// Playback really runs on the receiver.
    bool remoteRouteActive() const { return active_ && (testLocalReceiver_ || player_.externalPlaybackActive()); }
    bool active() const { return active_; }
    bool ready() const { return ready_; }
    bool seeking() const { return seeking_; }
    bool progressive() const { return progressive_; }
    /// The swapped-in presentation is being brought to the old position.
    bool replacementSeeking() const { return replacementSeeking_; }
    const QString& presentationURL() const { return presentationURL_; }
    /// The player that stays connected to the receiver across replacements.
    const AirPlayPlayer& player() const { return player_; }
    /// Lists the receivers to choose from, once the presentation is ready.
    RoutePicker& picker() { return picker_; }
    bool stopped() const { return stopped_; }
    /// Keeps the computer awake from the hand-over until playback comes back; null otherwise.
    const SuspendInhibitor* activity() const { return activity_.get(); }
    QString message() const { return message_.text(); }

    std::function<void()> onConnect;
    std::function<void()> onReady;
    std::function<void()> onReplacementApplied;
    std::function<void(const QString& text)> onReplacementFailed;
    StopCallback onStop;
    /// Where playback stands here, in seconds: a chosen receiver starts there.
    std::function<double()> handOverPosition;

    void setTestLocalReceiver(bool on) { testLocalReceiver_ = on; }
    void setMediaTitle(const QString& title) { mediaTitle_ = title; }
    void setDefaultSubtitle(int index) { defaultSubtitle_ = index; }
    void setPresentationDuration(double seconds) { presentationDuration_ = seconds; }
    void setProgressive(bool progressive) { progressive_ = progressive; }
    void setAudioOnly(bool audioOnly) { audioOnly_ = audioOnly; }

private:
    static double now();

    void setMessage(const QString& text);
    /// Writes what the route is doing to standard error, where the app's diagnostics go.
    void logRoute(const char* event) const;
    void activate();
    /// Keeps a receiver that reads the presentation as a live stream until its packaging is complete, then sends it
    /// the presentation again. False once it has been sent again: then the receiver has its usual time to take over.
    bool awaitPackaging();
    bool canSeekTo(double target) const;
    void performPreparedSeek();
    void finishReturning(bool returning, const QString& error);
    void publishNowPlaying();
    void queueUpdate();
    void updateReplacement();
    void replacementFailed(const QString& text);

    NowPlaying& nowPlaying_;
    AirPlayPlayer player_;
    /// Loads a replacement, muted and never playing, until it is known to be ready.
    StreamPlayer replacementPlayer_;
    /// Takes the picture of a file presentation for screenshots.
    FrameGrabber frameGrabber_;

    std::unique_ptr<SuspendInhibitor> activity_;
    /// While a chosen receiver reads the presentation as a live stream.
    std::unique_ptr<PackagingWatch> packaging_;
    /// The chosen receiver has been sent the packaged presentation again.
    bool sentAgain_ = false;

    Popover popover_;
    Label title_;
    Label message_;
    QProgressBar spinner_;
    RoutePicker picker_;
    Button stopButton_;

    bool testLocalReceiver_ = false;
    QString mediaTitle_;
    int defaultSubtitle_ = -1;
    double presentationDuration_ = 0;
    bool progressive_ = false;
    bool audioOnly_ = false;

    bool prepared_ = false;
    bool ready_ = false;
    bool active_ = false;
    bool stopped_ = false;
    /// The list of receivers is open.
    bool selecting_ = false;
    bool paused_ = true;
    bool desiredPaused_ = true;
    bool ended_ = false;
    bool seeking_ = false;
    bool waitingForBuffer_ = false;
    bool updateQueued_ = false;
    bool replacementSeeking_ = false;

    QString presentationURL_;
    struct Replacement {
        QString url;
        bool progressive = false;
        bool audioOnly = false;
        double duration = 0;
        int subtitle = -1;
    };
    std::optional<Replacement> replacement_;
    double replacementDeadline_ = 0;
    /// Until then a missing route does not end the output: it may drop while the item changes.
    double routeGrace_ = 0;

    double position_ = 0;
    double duration_ = 0;
    double buffered_ = 0;
    double seekTarget_ = 0;
    int seekAttempts_ = 0;
    double seekRetryAt_ = 0;
    /// When the current waiting step times out; 0 for none.
    double deadline_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t seekSerial_ = 0;
    std::uint64_t frameSerial_ = 0;
};

}  // namespace tovrel::native
