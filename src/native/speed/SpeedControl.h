#pragma once

#include <QObject>

#include "native/speed/TovrelSpeedSlider.h"
#include "native/widgets/Label.h"
#include "native/widgets/Popover.h"

namespace tovrel::native {

class Button;
class OverlayChrome;
class Playback;
class Player;

/// The speed of local playback, from 0.5× to 3×, and its button and popover. A drag on the slider only shows its
/// value, and the speed changes at its release; an arrow key changes it at once. Remote outputs play at 1×, so the
/// control is disabled while one plays, and shows the local speed again when playback comes back. Main thread only.
class SpeedControl : public QObject {
    Q_OBJECT

public:
    SpeedControl(Button& button, Player& player, Playback& playback, OverlayChrome& chrome);

    /// Limited to the range and to the hundredth. The player keeps the speed for the files that follow.
    void applyPlaybackSpeed(double speed);
    double playbackSpeed() const { return playbackSpeed_; }
    /// Toggles the popover, which opens only for local playback of a loaded file.
    void showPlaybackSpeed();
    void updateSpeedControls();

    Popover& speedPopover() { return popover_; }
    TovrelSpeedSlider& speedSlider() { return slider_; }
    const Label& speedValue() const { return value_; }

private:
    void speedChanged(double value);
    void popoverDidClose();
    bool speedAdjustable() const;

    Button& button_;
    Player& player_;
    Playback& playback_;
    OverlayChrome& chrome_;
    double playbackSpeed_ = 1;
    double displayedSpeed_ = 0;

    Popover popover_;
    Label title_{"Playback speed", theme::font(12), theme::brightText(), &popover_};
    Label value_{{}, theme::digitsFont(12, QFont::Medium), theme::brightText(), &popover_};
    TovrelSpeedSlider slider_{&popover_};
    TovrelSpeedMarks marks_{slider_, &popover_};
    Label note_{"Pitch preserved · Applies on release", theme::font(10), theme::dimText(), &popover_};
};

}  // namespace tovrel::native
