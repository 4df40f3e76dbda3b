/*
 * Replaces texts written for the Mac with this desktop's wording by looking up the whole text in a
 * fixed table.
 */
#include "native/desktop/Wording.h"

#include <QHash>

namespace tovrel::native {

// The match is exact, down to case, punctuation, arrows and runs of spaces. "Show in Finder" gives
// "Show in folder", but the same words inside a longer text are not touched, which is why "Delete
// it in Finder" and the sentence containing it each have an entry. When a text changes where it is
// written, its key here must change with it, or the Mac wording appears.
QString wording(const QString& text) {
    // Built on the first call and only read afterwards, so later calls cost one lookup. Should a
    // key be entered twice, the later entry wins.
    static const QHash<QString, QString> table{
        // The receivers are listed in the output's popover, whose list is gone once one plays.
        {"Audio follows the output selected below. Choose an AirPlay speaker and keep Tovrel running.",
         "Playing the sound through AirPlay. Keep Tovrel running to continue streaming."},
        {"AirPlay could not resume at the requested playback time. Continuing on this Mac.",
         "AirPlay could not resume at the requested playback time. Continuing on this computer."},
        {"Buffered points · ⌘⌥ ← →     Scenes · ⌥⇧ ← →", "Buffered points · Shift ← →     Scenes · Ctrl+Shift ← →"},
        {"Choose an AirPlay device on the same network. Your Mac keeps playback buffered.",
         "Choose an AirPlay device on the same network. Your computer keeps playback buffered."},
        {"Connect this Mac and your AirPlay receiver to the same Wi-Fi or Ethernet network",
         "Connect this computer and your AirPlay receiver to the same Wi-Fi or Ethernet network"},
        {"Hide browser and toolbar (⌘B)", "Hide browser and toolbar (Ctrl+B)"},
        {"Delete it in Finder", "Delete it in your file manager"},
        {"Kept on this device. Delete it in Finder when you no longer need it.",
         "Kept on this device. Delete it in your file manager when you no longer need it."},
        {"Lost connection to the network speaker. Returning to this Mac.",
         "Lost connection to the network speaker. Returning to this computer."},
        {"No AirPlay connection was established. Choose a device again, or cancel to keep playing on your Mac.",
         "No AirPlay connection was established. Choose a device again, or cancel to keep playing on your computer."},
        {"On this Mac", "On this computer"},
        {"Play on Mac", "Play here"},
        {"Playing on this Mac", "Playing on this computer"},
        {"Saved GIF · Show in Finder", "Saved GIF · Show in folder"},
        {"Saved MP4 · Show in Finder", "Saved MP4 · Show in folder"},
        {"Search filenames (⌘F)", "Search filenames (Ctrl+F)"},
        {"Show Downloads in Finder", "Show Downloads Folder"},
        {"Show browser and toolbar (⌘B)", "Show browser and toolbar (Ctrl+B)"},
        {"Show in Finder", "Show in folder"},
        {"Show playlist (⌘⇧P)", "Show playlist (Ctrl+Shift+P)"},
        {"Speaker is unavailable. Returning to this Mac.", "Speaker is unavailable. Returning to this computer."},
        {"Speaker stopped responding while changing audio. Returning to this Mac.",
         "Speaker stopped responding while changing audio. Returning to this computer."},
        {"The speaker switched to another source. Returning to this Mac.",
         "The speaker switched to another source. Returning to this computer."},
        {"Use Tovrel's controls to seek and pause. Keep this Mac awake and connected.",
         "Use Tovrel's controls to seek and pause. Keep this computer awake and connected."},
        {"Video saved · Show in Finder", "Video saved · Show in folder"},
    };
    // The text is its own default, so an unlisted or empty one comes back unchanged. No
    // replacement is itself a key, so applying the function twice gives the same result as once; a
    // new entry should keep to that.
    return table.value(text, text);
}

}  // namespace tovrel::native
