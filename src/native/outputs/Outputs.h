#pragma once

#include <QMenu>
#include <QObject>
#include <memory>

#include "native/Event.h"
#include "native/desktop/NowPlaying.h"
#include "native/outputs/AirPlayOutput.h"

namespace tovrel::native {

class BufferModes;
class Equalizer;
class MainMenu;
class MainWindow;
class Notices;
class OverlayChrome;
class Playback;
class Recording;

/// Which device plays: this one, or the current remote output. Makes an output current, has the back end prepare the
/// media for it, hands playback over and takes it back at the output's position.
class Outputs : public QObject {
    Q_OBJECT

public:
    Outputs(MainWindow& window, MainMenu& menu, OverlayChrome& chrome, Playback& playback, Notices& notices,
            BufferModes& bufferModes, Equalizer& equalizer, Recording& recording);
    ~Outputs() override;

    /// The output button: the current output's popover, else the menu of outputs.
    void outputs();
    void airplay();
    void networkSpeakers();

    void receiveProgress(const Event& event);
    void receiveReady(const Event& event);
    void receiveError(const Event& event);

    /// This machine stands in for the receiver, for the self-tests.
    void setTestReceiver(bool on) { testReceiver_ = on; }
    AirPlayOutput* airplayOutput() const { return output_.get(); }
    std::uint64_t airplayQuery() const { return airplayQuery_; }
    const NowPlaying& nowPlaying() const { return nowPlaying_; }
    /// The menu of outputs while it is open.
    QMenu* outputMenu() const { return menu_.get(); }

signals:
    /// The menu of outputs is about to be shown.
    void outputMenuShown(QMenu& menu);

private:
    void beginRemoteOutput(std::unique_ptr<AirPlayOutput> output);
    void connected(AirPlayOutput* output, const QString& session);
    void stopped(AirPlayOutput* output, const QString& session, std::uint64_t firstQuery, bool returning,
                 double position, bool paused, const QString& error);
    void layoutAirPlay();
    bool owns(const Event& event) const;

    MainWindow& window_;
    OverlayChrome& chrome_;
    Playback& playback_;
    Notices& notices_;
    BufferModes& bufferModes_;
    Equalizer& equalizer_;
    Recording& recording_;

    NowPlaying nowPlaying_;
    std::unique_ptr<AirPlayOutput> output_;
    std::unique_ptr<QMenu> menu_;
    std::uint64_t airplayQuery_ = 0;
    bool testReceiver_ = false;
};

}  // namespace tovrel::native
