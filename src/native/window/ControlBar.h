#pragma once

#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Panel.h"
#include "native/widgets/Slider.h"

namespace tovrel::native {

class Playback;

/// The bar at the bottom of the stage.
class ControlBar : public Panel {
public:
    static constexpr int kHeight = 44;

    explicit ControlBar(QWidget* parent);

    /// Brings the play button, the slider and the time up to date. Repaints only what has changed.
    void showPlayback(const Playback& playback);

    TovrelSymbolButton playButton{"play-fill", "Play or pause (Space)", this};
    Slider seekSlider{this};
    Label timeLabel{"0:00 / 0:00", theme::digitsFont(11), theme::dimText(), this};
    TovrelSymbolButton browserButton{"layout-sidebar", "Browser and toolbar", this};
    TovrelSymbolButton recordButton{"record-circle", "Record video", this};
    TovrelSymbolButton outputButton{"cast", "Playback output", this};
    TovrelSymbolButton resilientButton{"wifi", "Unstable connection mode", this};
    TovrelSymbolButton screenshotButton{"camera", "Save screenshot (S)", this};
    TovrelSymbolButton fullscreenButton{"arrows-fullscreen", "Full screen (F)", this};
    Button speedButton{"1×", this};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTime();

    int displayedPosition_ = 0;
    int displayedDuration_ = 0;
};

}  // namespace tovrel::native
