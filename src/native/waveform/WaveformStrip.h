#pragma once

#include <QObject>

#include "native/Event.h"
#include "native/waveform/TovrelWaveformView.h"

namespace tovrel::native {

class OverlayChrome;
class Playback;
class Player;
class SpeedControl;
class Stage;

/// The waveform that covers the video area while a file without real video plays.
///
/// It decides whether a file is audio only once the player has loaded it, asks the back end for the peaks around the
/// position, and feeds the view with the player's reports. Peaks of an earlier playback are dropped. Main thread only.
class WaveformStrip : public QObject {
    Q_OBJECT

public:
    WaveformStrip(Stage& stage, Player& player, Playback& playback, OverlayChrome& chrome, const SpeedControl& speed);

    void receiveWaveform(const Event& event);

    /// Shows the view over the video while the file is audio only.
    void layoutWaveform();
    TovrelWaveformView& waveform() { return view_; }

private:
    void detectAudioPlayback();
    void updatePlaylistPlayback();
    void requestWaveform(double position);

    Stage& stage_;
    Player& player_;
    Playback& playback_;
    const SpeedControl& speed_;
    TovrelWaveformView view_;
};

/// Whether a player's track list holds audio and no real video: a cover picture is not a video.
bool isAudioOnly(const QVariant& trackList);

}  // namespace tovrel::native
