/*
 * Lets an AirPlayOutput be driven through the TovrelRemoteOutput interface by forwarding calls to
 * the one it holds. No playback state is cached here, so what a caller reads is the output's own
 * state at that moment. Events travel the other way, through handlers that the constructor
 * installs on the output and that pass them on to `callbacks`.
 */
#pragma once

#include <memory>

#include "native/outputs/AirPlayOutput.h"
#include "native/outputs/TovrelRemoteOutput.h"

namespace tovrel::native {

/// The AirPlay output as `Outputs` drives every output.
class AirPlayRemote final : public TovrelRemoteOutput {
public:
    // The output keeps a reference to nowPlaying, so that object must outlive this one.
    explicit AirPlayRemote(NowPlaying& nowPlaying);

    // Gives access to members that are not forwarded here, such as handOverPosition, which
    // `Outputs::airplay` sets.
    AirPlayOutput& airplay() { return output_; }

    void seekTo(double seconds) override { output_.seekTo(seconds); }
    void setPlaybackPaused(bool paused) override { output_.setPlaybackPaused(paused); }
    void update() override { output_.update(); }
    void stopReturningToLocal(bool returning) override { output_.stopReturningToLocal(returning); }
    double position() const override { return output_.position(); }
    double duration() const override { return output_.duration(); }
    double buffered() const override { return output_.buffered(); }
    bool paused() const override { return output_.paused(); }
    bool ended() const override { return output_.ended(); }
    bool waitingForBuffer() const override { return output_.waitingForBuffer(); }
    bool presenting() const override { return output_.presenting(); }

    void showFrom(QWidget& anchor) override { output_.showFrom(anchor); }
    void prepareURL(const QUrl& url) override { output_.prepareURL(url.toString()); }
    void replacePresentation(const QJsonObject& ready) override;
    void cancelReplacement() override { output_.cancelReplacement(); }
    void preparationProgress(const QString& text) override { output_.preparationProgress(text); }
    void fail(const QString& text) override { output_.fail(text); }
    void startAt(double seconds, bool paused) override { output_.startAt(seconds, paused); }
    void setBufferSeconds(double seconds) override { output_.setBufferSeconds(seconds); }
    void captureFrame(std::function<void(const QImage&)> completion) override {
        output_.captureFrame(std::move(completion));
    }
    bool remoteRouteActive() const override { return output_.remoteRouteActive(); }
    // Also the prefix of the actions sent for this output: "prepare" goes out as
    // "airplay-prepare".
    QString kind() const override { return "airplay"; }
    QString outputID() const override { return {}; }
    QString deviceID() const override { return {}; }
    QString displayName() const override { return "AirPlay"; }
    bool replacementSeeking() const override { return output_.replacementSeeking(); }
    bool active() const override { return output_.active(); }
    bool ready() const override { return output_.ready(); }
    void setTestLocalReceiver(bool on) override { output_.setTestLocalReceiver(on); }
    void setMediaTitle(const QString& title) override { output_.setMediaTitle(title); }
    void setDefaultSubtitle(int subtitle) override { output_.setDefaultSubtitle(subtitle); }
    void setPresentationDuration(double seconds) override { output_.setPresentationDuration(seconds); }
    void setProgressive(bool progressive) override { output_.setProgressive(progressive); }
    void setAudioOnly(bool audioOnly) override { output_.setAudioOnly(audioOnly); }

private:
    // Held by value, so the output and the handlers in it that capture this object are destroyed
    // along with it.
    AirPlayOutput output_;
};

}  // namespace tovrel::native
