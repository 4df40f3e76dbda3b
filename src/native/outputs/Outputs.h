#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "native/Event.h"
#include "native/desktop/NowPlaying.h"
#include "native/outputs/AirPlayOutput.h"
#include "native/outputs/SpeakerPicker.h"
#include "native/outputs/TovrelRemoteOutput.h"

namespace tovrel::native {

class BufferModes;
class Equalizer;
class Mpris;
class MainMenu;
class MainWindow;
class Notices;
class OverlayChrome;
class Playback;
class Recording;
class Sheets;
class TovrelSpeakerOutput;

/// Where playback goes: this computer, or one remote output at a time. It offers the outputs, makes one current and
/// has the back end prepare the media for it, hands playback over and takes it back, and prepares the output again
/// when the equalizer changes. Every `airplay-*` and `upnp-*` event comes here. Main thread.
///
/// The current output is held here. The callbacks installed on it reach this component and the output only while both
/// exist and the output is still current, except that its end always sends the stop action.
class Outputs : public QObject {
    Q_OBJECT

public:
    Outputs(MainWindow& window, MainMenu& menu, Sheets& sheets, OverlayChrome& chrome, Playback& playback,
            Notices& notices, BufferModes& bufferModes, Equalizer& equalizer, Recording& recording);
    ~Outputs() override;

    /// The output button: the current output's popover, or the menu of outputs.
    void outputs();
    void airplay();
    void networkSpeakers();
    void refreshSpeakers();
    /// An output for that speaker, to be made current.
    std::shared_ptr<TovrelSpeakerOutput> makeSpeakerOutput(const QString& id, const QString& name);
    /// Makes the output current and has its media prepared.
    void beginRemoteOutput(std::shared_ptr<TovrelRemoteOutput> output);
    /// Prepares the current output again with the equalizer's settings.
    void refreshAirPlayEqualizer();
    void layoutAirPlay();

    void receiveDevices(const Event& event);
    void receiveProgress(const Event& event);
    void receiveReady(const Event& event);
    void receiveError(const Event& event);
    void receiveControlError(const Event& event);
    /// `upnp-state`, `upnp-playing`, `upnp-failed` and `upnp-replacement-failed`.
    void receiveSpeakerEvent(const Event& event);

    /// The current output, of whatever kind.
    TovrelRemoteOutput* current() const { return current_.get(); }
    /// Null unless the current output is an AirPlay output.
    AirPlayOutput* airplayOutput() const;
    /// Null unless the current output is a speaker.
    TovrelSpeakerOutput* speakerOutput() const;
    /// This machine stands in for the AirPlay receiver, for the self-tests.
    void setTestReceiver(bool on) { testReceiver_ = on; }
    const NowPlaying& nowPlaying() const { return nowPlaying_; }
    quint64 airplayQuery() const { return airplayQuery_; }
    quint64 speakerScan() const { return speakerScan_; }
    bool airplayEQPending() const { return airplayEQPending_; }
    bool airplayEQError() const { return airplayEQError_; }
    /// Null while the Network Speakers sheet is closed.
    SpeakerPicker* speakerPicker() const { return speakerPicker_; }

signals:
    /// An output has been made current, or the current one has ended.
    void outputChanged();
    /// The menu of outputs is about to be shown.
    void outputMenuShown(QMenu& menu);
    /// The current output has its presentation ready to play.
    void outputReady();
    /// Playback has gone over to the current output.
    void handedOver();
    /// Playback has come back from the output to this computer, in the playback that went over.
    void returnedToLocal();

private:
    QJsonObject equalizerSettings() const;
    bool bufferModeOn() const;
    /// Whether the event answers the current output's preparation.
    bool preparing(const Event& event) const;
    void installCallbacks(const std::shared_ptr<TovrelRemoteOutput>& output, const QString& session, quint64 query);
    void handOver(TovrelRemoteOutput& output, const QString& session);
    void returnFrom(const QString& session, bool returning, double position, bool paused, const QString& error);
    void replacementApplied();
    void replacementFailed(const QString& text);
    void sendOutputAction(const QString& name, QJsonObject keys) const;
    /// Lets go of the current output once the call in progress has returned.
    void releaseCurrent();
    void refreshEqualizerLabels();
    void showSynchronizingStatus();
    void closePicker(SpeakerPicker& picker, int button);

    MainWindow& window_;
    Sheets& sheets_;
    OverlayChrome& chrome_;
    Playback& playback_;
    Notices& notices_;
    BufferModes& bufferModes_;
    Equalizer& equalizer_;
    Recording& recording_;

    NowPlaying nowPlaying_;
    /// Tells the desktop's media controls what plays; declared after what it mirrors.
    std::unique_ptr<Mpris> mpris_;
    std::unique_ptr<QMenu> menu_;
    bool testReceiver_ = false;

    std::shared_ptr<TovrelRemoteOutput> current_;
    /// Outputs that have ended, until the call in which they ended has returned.
    std::vector<std::shared_ptr<TovrelRemoteOutput>> retired_;
    quint64 airplayQuery_ = 0;
    bool airplayEQPending_ = false;
    bool airplayEQAgain_ = false;
    bool airplayEQError_ = false;
    QPointer<SpeakerPicker> speakerPicker_;
    quint64 speakerScan_ = 0;
};

}  // namespace tovrel::native
