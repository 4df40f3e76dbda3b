#pragma once

#include <QObject>

namespace tovrel::native {

class MainWindow;
class Playback;

/// Keeps the window's title, the message on the stage and the control bar in step with the playback, and hands the
/// bar's play button and slider back to it.
class PlaybackDisplay : public QObject {
public:
    PlaybackDisplay(MainWindow& window, Playback& playback);
};

}  // namespace tovrel::native
