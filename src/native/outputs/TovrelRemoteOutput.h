#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "native/player/RemotePlayback.h"

class QWidget;

namespace tovrel::native {

/// An output that plays the current file on another device: an AirPlay receiver or a network speaker. The back end
/// prepares the media for it; `Outputs` makes one current, installs the callbacks, and hands it the events of its
/// preparation. Main thread only. A callback may run during any call into the output, `onStop` included.
class TovrelRemoteOutput : public RemotePlayback {
public:
    struct Callbacks {
        /// Playback has been handed to the device.
        std::function<void()> onConnect;
        /// The output has ended, once. With `returning`, playback goes on here at `position` in the pause state
        /// `paused`; `error` is empty or a message to show.
        std::function<void(bool returning, double position, bool paused, const QString& error)> onStop;
        /// The presentation is ready.
        std::function<void()> onReady;
        /// A presentation prepared again for the equalizer now plays.
        std::function<void()> onReplacementApplied;
        /// It was abandoned, and the previous one plays on.
        std::function<void(const QString& text)> onReplacementFailed;
    };

    /// Shows the output's popover above the view; nothing once it has stopped.
    virtual void showFrom(QWidget& anchor) = 0;
    /// The back end's presentation is ready at this URL.
    virtual void prepareURL(const QUrl& url) = 0;
    /// Swaps in a presentation prepared again after an equalizer change, keeping the position and the pause state.
    virtual void replacePresentation(const QJsonObject& ready) = 0;
    virtual void cancelReplacement() = 0;
    virtual void preparationProgress(const QString& text) = 0;
    /// Ends with this error, going on here if the device was playing.
    virtual void fail(const QString& text) = 0;
    virtual void startAt(double seconds, bool paused) = 0;

    /// Playback really runs on the device.
    virtual bool remoteRouteActive() const = 0;
    /// "airplay" or "upnp": the prefix of the output's actions.
    virtual QString kind() const = 0;
    /// The `output` key of its actions: empty for AirPlay, one per speaker output.
    virtual QString outputID() const = 0;
    /// The `item` of its prepare action.
    virtual QString deviceID() const = 0;
    virtual QString displayName() const = 0;
    /// A presentation prepared again is being brought to the old position.
    virtual bool replacementSeeking() const = 0;
    /// Playback is handed to the output.
    virtual bool active() const = 0;
    virtual bool ready() const = 0;

    virtual void setTestLocalReceiver(bool testLocalReceiver) = 0;
    virtual void setMediaTitle(const QString& title) = 0;
    virtual void setDefaultSubtitle(int subtitle) = 0;
    virtual void setPresentationDuration(double seconds) = 0;
    virtual void setProgressive(bool progressive) = 0;
    virtual void setAudioOnly(bool audioOnly) = 0;

    Callbacks callbacks;
};

}  // namespace tovrel::native
