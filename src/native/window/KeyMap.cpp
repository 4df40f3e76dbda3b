/*
 * Maps a key event to a player command, with the modifiers choosing among the arrow and recording
 * commands, and tells which keys the player claims from other views. It keeps no state;
 * isPlayerKey builds on commandFor, so a new key there is claimed as well unless Ctrl is held.
 */
#include "native/window/KeyMap.h"

#include <QKeyEvent>

namespace tovrel::native {
namespace {

KeyCommand arrowCommand(Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Tested before Shift, so Ctrl+Alt+Shift with an arrow also seeks in the buffer.
    if (control && alt) {
        return KeyCommand::SeekBuffered;
    }
    // Many desktops keep Shift+Alt and the arrows for themselves, so Shift+Ctrl does the same.
    if (shift) {
        return alt || control ? KeyCommand::SearchScene : KeyCommand::SeekBuffered;
    }
    return alt ? KeyCommand::SeekLong : KeyCommand::SeekShort;
}

KeyCommand recordCommand(const QKeyEvent& key) {
    // Auto-repeat is refused so that holding R does not request recording again and again.
    if (key.isAutoRepeat() || key.modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return KeyCommand::None;
    }
    return key.modifiers().testFlag(Qt::ShiftModifier) ? KeyCommand::RecordGIF : KeyCommand::RecordVideo;
}

}  // namespace

KeyCommand commandFor(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: return arrowCommand(key.modifiers());
        case Qt::Key_Space: return KeyCommand::PlayPause;
        case Qt::Key_S: return KeyCommand::Screenshot;
        case Qt::Key_R: return recordCommand(key);
        case Qt::Key_F: return KeyCommand::Fullscreen;
        case Qt::Key_Escape: return KeyCommand::Escape;
        default: return KeyCommand::None;
    }
}

int arrowDirection(const QKeyEvent& key) {
    return key.key() == Qt::Key_Left ? -1 : key.key() == Qt::Key_Right ? 1 : 0;
}

bool isPlayerKey(const QKeyEvent& key) {
    const KeyCommand command = commandFor(key);
    // commandFor ignores modifiers for most letters and would read Ctrl+S as Screenshot. With Ctrl
    // held, just the two arrow commands are claimed, which leaves menu shortcuts such as Ctrl+F
    // alone.
    if (key.modifiers().testFlag(Qt::ControlModifier)) {
        return command == KeyCommand::SeekBuffered || command == KeyCommand::SearchScene;
    }
    // R is claimed even when recordCommand gives None, so its repeats are swallowed instead of
    // reaching the focused view.
    return command != KeyCommand::None || key.key() == Qt::Key_R;
}

}  // namespace tovrel::native
