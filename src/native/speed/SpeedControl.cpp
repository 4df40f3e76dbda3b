/*
 * Keeps the chosen playback speed and sends it to the player, with a button that shows it and a
 * popover that changes it. Slider moves go to speedChanged, which touches only the label; the
 * slider's finish goes to applyPlaybackSpeed, which limits, stores and sends the speed. Signals
 * from the playback lead to updateSpeedControls, which brings the button in line with the output
 * in use.
 */
#include "native/speed/SpeedControl.h"

#include <cmath>

#include "native/player/Playback.h"
#include "native/speed/Speeds.h"
#include "native/widgets/Button.h"
#include "native/widgets/Frames.h"
#include "native/window/OverlayChrome.h"

namespace tovrel::native {
namespace {

constexpr QSize kPopoverSize{360, 118};

}  // namespace

SpeedControl::SpeedControl(Button& button, Player& player, Playback& playback, OverlayChrome& chrome)
    : button_(button), player_(player), playback_(playback), chrome_(chrome), popover_(kPopoverSize, button.window()) {
    const int height = kPopoverSize.height();
    title_.setGeometry(frameFromBottom(height, 16, 86, 230, 18));
    value_.setGeometry(frameFromBottom(height, 268, 86, 76, 18));
    value_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_.setGeometry(frameFromBottom(height, 16, 57, 328, 24));
    slider_.setAccessibleName("Playback speed");
    slider_.setToolTip("Drag to change speed; snaps to 1×, 1.25×, 1.5× and 2×. Applies on release.");
    marks_.setGeometry(frameFromBottom(height, 16, 32, 328, 22));
    note_.setGeometry(frameFromBottom(height, 16, 10, 328, 16));

    connect(&slider_, &Slider::moved, this, &SpeedControl::speedChanged);
    connect(&slider_, &Slider::finished, this, &SpeedControl::applyPlaybackSpeed);
    connect(&popover_, &Popover::closed, this, &SpeedControl::popoverDidClose);
    connect(&button, &Button::clicked, this, &SpeedControl::showPlaybackSpeed);
    connect(&playback, &Playback::refreshed, this, &SpeedControl::updateSpeedControls);
    connect(&playback, &Playback::handedOver, this, &SpeedControl::updateSpeedControls);
    updateSpeedControls();
}

bool SpeedControl::speedAdjustable() const {
    return playback_.loaded() && !playback_.usingAirPlay();
}

void SpeedControl::updateSpeedControls() {
    // The stored speed stays untouched under AirPlay, so the button can return to it later.
    // displayedSpeed_ starts at 0, which no shown speed equals, so the constructor's call sets the
    // first title.
    const double shown = playback_.usingAirPlay() ? 1 : playbackSpeed_;
    if (shown != displayedSpeed_) {
        displayedSpeed_ = shown;
        button_.setTitle(TovrelSpeedText(shown));
    }
    const bool enabled = speedAdjustable();
    button_.setEnabled(enabled);
    const QString tip =
        playback_.usingAirPlay() ? "AirPlay and network speakers play at 1×" : "Playback speed · 0.5× to 3×";
    if (button_.toolTip() != tip) {
        button_.setToolTip(tip);
    }
    if (!enabled && popover_.isVisible()) {
        popover_.close();
    }
}

void SpeedControl::applyPlaybackSpeed(double speed) {
    // limitedSpeed passes a non-finite value through, so it has to be stopped here before it
    // reaches the player.
    if (!std::isfinite(speed) || playback_.usingAirPlay()) {
        return;
    }
    const double limited = limitedSpeed(speed);
    // Stored speeds are already in hundredths, so the two decimals sent match the stored value:
    // 1.234 is kept as 1.23 and sent as 1.23.
    if (limited != playbackSpeed_) {
        playbackSpeed_ = limited;
        player_.command({"set", "speed", QString::asprintf("%.2f", limited)});
    }
    value_.setText(TovrelSpeedText(limited));
    updateSpeedControls();
}

void SpeedControl::speedChanged(double value) {
    value_.setText(TovrelSpeedText(value));
}

void SpeedControl::showPlaybackSpeed() {
    if (popover_.isVisible()) {
        popover_.close();
        return;
    }
    if (!speedAdjustable()) {
        return;
    }
    chrome_.showVideoControls();
    chrome_.dismissSeekPanel();
    slider_.setValue(playbackSpeed_);
    value_.setText(TovrelSpeedText(playbackSpeed_));
    popover_.showFrom(button_);
    slider_.setFocus();
}

void SpeedControl::popoverDidClose() {
    // A drag that was never released changes nothing.
    slider_.cancelTracking();
    // Closing in mid-drag puts the knob back at the applied speed; the label catches up when
    // showPlaybackSpeed next sets it.
    slider_.setValue(playbackSpeed_);
    chrome_.showVideoControls();
}

}  // namespace tovrel::native
