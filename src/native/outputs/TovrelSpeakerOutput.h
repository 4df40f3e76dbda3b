#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "native/Event.h"
#include "native/desktop/NowPlaying.h"
#include "native/desktop/SuspendInhibitor.h"
#include "native/outputs/TovrelRemoteOutput.h"
#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Popover.h"
#include "native/widgets/Slider.h"

namespace tovrel::native {

/// Plays the current audio file on a network speaker. It plays nothing itself: the back end loads the speaker and
/// drives it, and this output sends the user's controls as `upnp-*` actions and follows the speaker's reports,
/// ignoring those that predate the latest control. Its popover shows the state, the volume and a way back. Main thread.
class TovrelSpeakerOutput : public QObject, public TovrelRemoteOutput {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    /// Publishes to `nowPlaying` while the speaker plays.
    explicit TovrelSpeakerOutput(NowPlaying& nowPlaying);
    ~TovrelSpeakerOutput() override;

    /// Posts an action; its owner adds `session`, `query` and `output`.
    std::function<void(const QJsonObject& action)> send;

    void setDeviceID(const QString& id) { deviceID_ = id; }
    void setDisplayName(const QString& name) { displayName_ = name; }
    /// Takes `upnp-state`, `upnp-playing`, `upnp-replacement-failed` and `upnp-failed`.
    void receive(const Event& event);

    // RemotePlayback
    void seekTo(double seconds) override;
    void setPlaybackPaused(bool paused) override;
    void update() override {}
    void stopReturningToLocal(bool returning) override { finish(returning, {}); }
    double position() const override;
    double duration() const override { return duration_; }
    double buffered() const override { return 0; }
    bool paused() const override { return paused_; }
    bool ended() const override { return ended_; }
    bool waitingForBuffer() const override { return waitingForBuffer_; }
    bool presenting() const override { return popover.isVisible(); }

    // TovrelRemoteOutput
    void showFrom(QWidget& anchor) override;
    void prepareURL(const QUrl& url) override;
    void replacePresentation(const QJsonObject& ready) override;
    void cancelReplacement() override { replacementSeeking_ = false; }
    void preparationProgress(const QString& text) override { message.setText(text); }
    void fail(const QString& text) override { finish(true, text); }
    void startAt(double seconds, bool paused) override;
    void setBufferSeconds(double) override {}
    void captureFrame(std::function<void(const QImage&)> completion) override { completion({}); }
    bool remoteRouteActive() const override { return active_; }
    QString kind() const override { return "upnp"; }
    QString outputID() const override { return outputID_; }
    QString deviceID() const override { return deviceID_; }
    QString displayName() const override { return displayName_; }
    bool replacementSeeking() const override { return replacementSeeking_; }
    bool active() const override { return active_; }
    bool ready() const override { return ready_; }
    void setTestLocalReceiver(bool) override {}
    void setMediaTitle(const QString& title) override { mediaTitle_ = title; }
    void setDefaultSubtitle(int) override {}
    void setPresentationDuration(double seconds) override { presentationDuration_ = seconds; }
    void setProgressive(bool) override {}
    void setAudioOnly(bool) override {}

    bool stopped() const { return stopped_; }

    Popover popover{{340, 150}};
    Label message{"Preparing speaker audio…", theme::font(13), theme::brightText(), &popover};
    Label volumeLabel{"Speaker volume", theme::font(12), theme::dimText(), &popover};
    Slider volume{&popover};
    Button back{"Play on Mac", &popover};

private:
    void setPosition(double seconds);
    void volumeChanged();
    void finish(bool returning, const QString& error);
    void post(QJsonObject action);
    void publish();
    /// The system's media controls act on the speaker from now on.
    void beginCommands();

    NowPlaying& nowPlaying_;
    /// Keeps the computer awake while the speaker plays from it.
    std::unique_ptr<SuspendInhibitor> activity_;
    bool commandsBegun_ = false;
    bool published_ = false;

    const QString outputID_;
    QString deviceID_;
    QString displayName_;
    /// Null stands for "Audio"; an empty title is sent as it is.
    QString mediaTitle_;

    bool active_ = false;
    bool ready_ = false;
    bool paused_ = true;
    bool ended_ = false;
    bool waitingForBuffer_ = false;
    bool pendingControl_ = false;
    quint64 controlSequence_ = 0;
    bool replacementSeeking_ = false;
    bool stopped_ = false;

    double position_ = 0;
    Clock::time_point positionSampleTime_;
    double duration_ = 0;
    double presentationDuration_ = 0;
};

}  // namespace tovrel::native
