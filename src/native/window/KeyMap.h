#pragma once

class QKeyEvent;

namespace tovrel::native {

/// What a key means over the video. The direction of the first four is that of the arrow.
enum class KeyCommand {
    SeekShort,
    SeekLong,
    SeekBuffered,
    SearchScene,
    PlayPause,
    Screenshot,
    RecordVideo,
    RecordGIF,
    Fullscreen,
    Escape,
    None,
};

KeyCommand commandFor(const QKeyEvent& key);
/// -1 for the left arrow, 1 for the right one, 0 for any other key.
int arrowDirection(const QKeyEvent& key);
/// Whether the key goes to the player whichever view has the focus, unless text is being typed.
bool isPlayerKey(const QKeyEvent& key);

}  // namespace tovrel::native
