/*
 * Ties the playback and the stage together through signal connections made once in the
 * constructor, and keeps no state of its own. The play button and slider call into the playback,
 * whose signals then take the stage through preparing, starting, loaded and stopped by setting the
 * title, the message and the control bar.
 */
#include "native/window/PlaybackDisplay.h"

#include "native/player/Playback.h"
#include "native/window/MainWindow.h"

namespace tovrel::native {

// The lambdas refer to the window, stage and playback themselves, so those must outlive this
// object. Passing `this` as the context ends the lambda connections with it, while the direct ones
// last as long as both of their ends.
PlaybackDisplay::PlaybackDisplay(MainWindow& window, Playback& playback) {
    Stage& stage = window.stage;
    connect(&stage.controls.playButton, &Button::clicked, &playback, &Playback::playPause);
    connect(&stage.controls.seekSlider, &Slider::finished, this, [&](double target) {
        playback.seekTo(target);
        // With nothing to seek in, the knob goes back.
        stage.controls.showPlayback(playback);
    });
    connect(&playback, &Playback::refreshed, this, [&] { stage.controls.showPlayback(playback); });

    connect(&playback, &Playback::preparing, this, [&] {
        window.setMediaTitle(playback.videoName());
        if (playback.preparingAudio()) {
            stage.showMessage("Preparing audio…", "Connecting to peers and buffering the audio.");
        } else {
            stage.showMessage("Preparing video…", "Connecting to peers and buffering the video.");
        }
    });
    connect(&playback, &Playback::preparationProgressed, &stage.emptyDetail, &Label::setText);
    connect(&playback, &Playback::preparationFailed, this, [&](const QString&, bool empty) {
        const bool audio = playback.preparingAudio();
        // Nothing comes of selecting an empty file again.
        stage.showMessage(audio ? "Audio could not be prepared" : "Video could not be prepared",
                          empty   ? "The file is empty."
                          : audio ? "Select the audio to retry."
                                  : "Select the video to retry.");
    });
    connect(&playback, &Playback::starting, this, [&] {
        window.setMediaTitle(playback.videoName());
        stage.video.setFocus();
    });
    connect(&playback, &Playback::fileLoaded, &stage, &Stage::hideMessage);
    connect(&playback, &Playback::stopped, this, [&] {
        window.setMediaTitle({});
        stage.restoreWelcome();
    });
}

}  // namespace tovrel::native
