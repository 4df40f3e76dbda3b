/*
 * Filters the events of the whole application to catch those of the main window, turning player
 * keys into seeks, playback commands, layout changes or signals, and handing pointer presses and
 * moves to the overlay chrome. Keys take two ways that meet in videoKey: through eventFilter and
 * takeKey, or from the video's keyPressed signal. The window, layout, chrome and playback are held
 * by reference and must outlive their use here.
 */
#include "native/window/InputRouter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "native/player/Playback.h"
#include "native/window/KeyMap.h"
#include "native/window/MainWindow.h"
#include "native/window/OverlayChrome.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {
namespace {

constexpr double kShortSeekSeconds = 5;
constexpr double kLongSeekSeconds = 60;

}  // namespace

InputRouter::InputRouter(MainWindow& window, WindowLayout& layout, OverlayChrome& chrome, Playback& playback)
    : window_(window), layout_(layout), chrome_(chrome), playback_(playback) {
    qApp->installEventFilter(this);
    connect(&window.stage.video, &TovrelVideo::keyPressed, this, &InputRouter::videoKey);
}

bool InputRouter::eventFilter(QObject* watched, QEvent* event) {
    // An open menu or popover gets its input by way of the window below it.
    if (watched != window_.windowHandle() || QApplication::activePopupWidget()) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        return takeKey(*static_cast<QKeyEvent*>(event));
    }
    const bool fromPointer = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
    // Pointer events are passed on without being consumed, so the views still get them. While the
    // pointer is simulated, real events from the window system are kept from the chrome.
    if (fromPointer && !(chrome_.pointerSimulated() && event->spontaneous())) {
        chrome_.pointerEvent(*static_cast<QMouseEvent*>(event));
    }
    return false;
}

// Returns true to consume the key, which then never reaches the focused view. A focused text field
// keeps every key, so a typed S or F stays text.
bool InputRouter::takeKey(const QKeyEvent& key) {
    if (qobject_cast<QLineEdit*>(window_.focusWidget()) || !isPlayerKey(key)) {
        return false;
    }
    // A control that has the focus, such as a seek card, is worked by Space.
    if (key.key() == Qt::Key_Space && qobject_cast<QAbstractButton*>(window_.focusWidget())) {
        return false;
    }
    videoKey(key);
    return true;
}

// A key that comes from the video's signal skips the tests of takeKey, so unmapped keys can arrive
// here too.
void InputRouter::videoKey(const QKeyEvent& key) {
    const int direction = arrowDirection(key);
    // A modifier on its own is the start of a key, and must not undo the quiet of the seek that follows.
    const bool modifierAlone = key.key() >= Qt::Key_Shift && key.key() <= Qt::Key_Alt;
    // Arrows are left out because seekBy reveals the chrome dimmed, and a full reveal here would
    // come before it.
    if (direction == 0 && !modifierAlone && layout_.browserHidden()) {
        chrome_.showVideoControls();
    }
    switch (const KeyCommand command = commandFor(key)) {
        case KeyCommand::SeekShort: seekBy(direction * kShortSeekSeconds); break;
        case KeyCommand::SeekLong: seekBy(direction * kLongSeekSeconds); break;
        case KeyCommand::SeekBuffered: emit bufferedSeekRequested(direction); break;
        case KeyCommand::SearchScene:
            if (playback_.loaded()) {
                emit sceneSearchRequested(direction);
                // As an arrow key, this one was passed over by the reveal above.
                chrome_.showVideoControls();
            }
            break;
        case KeyCommand::PlayPause: playback_.playPause(); break;
        case KeyCommand::Screenshot: emit screenshotRequested(); break;
        case KeyCommand::RecordVideo:
        case KeyCommand::RecordGIF: emit recordingRequested(command == KeyCommand::RecordGIF); break;
        case KeyCommand::Fullscreen: layout_.fullscreen(); break;
        case KeyCommand::Escape: layout_.escape(); break;
        case KeyCommand::None: break;
    }
}

// Counts from the shown position: at 100 seconds, Left asks for 95 and Alt+Right for 160. Without
// a loaded file the chrome is not revealed either.
void InputRouter::seekBy(double seconds) {
    if (playback_.loaded()) {
        playback_.seekTo(playback_.shownPosition() + seconds);
        chrome_.showTimeSeekControls();
    }
}

}  // namespace tovrel::native
