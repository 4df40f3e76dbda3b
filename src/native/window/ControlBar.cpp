/*
 * Shows the state of a playback in a row of controls and places them by hand. `showPlayback`
 * copies the state into the play button, the slider and the time, and `resizeEvent` decides how
 * much of the time fits. Both end in `showTime`, which works from the last displayed seconds.
 */
#include "native/window/ControlBar.h"

#include "native/player/Playback.h"
#include "native/player/TimeText.h"
#include "native/widgets/Frames.h"

namespace tovrel::native {
namespace {

constexpr int kPlaySymbolSize = 22;
constexpr int kNarrowestWithTime = 480;
constexpr int kNarrowestWithDuration = 540;

}  // namespace

ControlBar::ControlBar(QWidget* parent) : Panel(theme::white(0.11, 0.8), parent) {
    playButton.setSymbol("play-fill", kPlaySymbolSize);
    seekSlider.setAccessibleName("Playback position");
    timeLabel.setAlignment(Qt::AlignCenter);
    recordButton.setToolTip("Record video (R) · Record GIF (Shift+R) · R to stop");
    recordButton.setEnabled(false);
    outputButton.setToolTip("AirPlay and network speakers");
    resilientButton.setCheckable(true);
    resilientButton.setToolTip("Normal buffering · click for extra buffering, then again to download the full video");
    fullscreenButton.setSymbol("arrows-fullscreen", 13);
    speedButton.setFont(theme::digitsFont(11, QFont::Medium));
    speedButton.setAccessibleName("Playback speed");
    speedButton.setEnabled(false);
}

void ControlBar::showPlayback(const Playback& playback) {
    // A video that is still loading counts as playing, so the button already offers to pause it.
    const bool playing = !playback.paused() && (playback.loaded() || playback.loadingVideo());
    playButton.setSymbol(playing ? "pause-fill" : "play-fill", kPlaySymbolSize);
    // Comes before the value, which the slider clamps to its range. An unknown duration of 0 gives
    // a range of 0 to 1.
    seekSlider.setRange(0, qMax(playback.duration(), 1.0));
    // While the user drags, the playback's position would pull the knob away from the pointer.
    if (!seekSlider.tracking()) {
        seekSlider.setValue(playback.shownPosition());
    }
    const int position = wholeSeconds(playback.shownPosition());
    const int duration = wholeSeconds(playback.duration());
    // The text shows whole seconds, so it is rebuilt only when one of them changes.
    if (position != displayedPosition_ || duration != displayedDuration_) {
        displayedPosition_ = position;
        displayedDuration_ = duration;
        showTime();
    }
}

void ControlBar::showTime() {
    const QString position = TovrelTimeText(displayedPosition_);
    const bool narrow = width() < kNarrowestWithDuration;
    timeLabel.setText(narrow ? position : position + " / " + TovrelTimeText(displayedDuration_));
}

void ControlBar::resizeEvent(QResizeEvent*) {
    const int timeWidth = width() < kNarrowestWithTime ? 0 : width() < kNarrowestWithDuration ? 60 : 112;
    // The time ends 4 before the buttons, which start 302 from the right edge. At width 600 it
    // runs from 182 to 294.
    const int timeLeft = width() - 306 - timeWidth;
    placeFromBottom(playButton, 10, 8, 40, 28);
    // Starts at 58 and ends 8 before the time, at 174 for a width of 600, but is at least 40 wide.
    placeFromBottom(seekSlider, 58, 12, qMax(timeLeft - 66, 40), 20);
    placeFromBottom(timeLabel, timeLeft, 14, timeWidth, 16);
    timeLabel.setVisible(timeWidth > 0);

    // Six buttons at steps of 38 and the speed button of 64 take 292, which leaves 10 at the right
    // edge.
    int left = width() - 302;
    for (Button* button :
         {&browserButton, &recordButton, &outputButton, &resilientButton, &screenshotButton, &fullscreenButton}) {
        placeFromBottom(*button, left, 8, 36, 28);
        left += 38;
    }
    placeFromBottom(speedButton, left, 8, 64, 28);
    // Crossing 540 adds or drops the duration even when no second has passed.
    showTime();
}

}  // namespace tovrel::native
