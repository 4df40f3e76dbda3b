/*
 * Creates the parts of the interface in one record, where the order of the members is the wiring.
 * They are constructed from top to bottom and destroyed from bottom to top, so a part finds those
 * named in its braces ready, and is gone before they go. Moving a member above one that it names
 * could still compile, but would hand it an object not yet constructed.
 */
#pragma once

#include "native/browser/Browser.h"
#include "native/equalizer/Equalizer.h"
#include "native/outputs/Outputs.h"
#include "native/player/BufferModes.h"
#include "native/player/Playback.h"
#include "native/player/Recording.h"
#include "native/player/Screenshots.h"
#include "native/playlist/Playlist.h"
#include "native/seek/SeekPanel.h"
#include "native/sources/Sources.h"
#include "native/speed/SpeedControl.h"
#include "native/update/UpdatePanel.h"
#include "native/waveform/WaveformStrip.h"
#include "native/widgets/Sheets.h"
#include "native/window/InputRouter.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"
#include "native/window/OverlayChrome.h"
#include "native/window/PlaybackDisplay.h"
#include "native/window/Statistics.h"
#include "native/window/TargetOpener.h"
#include "native/window/WindowFrame.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {

/// The parts of the interface. Each is given those that it needs, all of which stand before it: it calls them and
/// listens to their signals, and they know nothing of it. No component is given this record.
struct Components {
    // Constructed first and destroyed last, so it outlasts the parts that are given it.
    Player player;
    Playback playback{player};

    MainWindow window;
    WindowFrame frame{window};
    Sheets sheets{window};
    Notices notices{window.stage.status, sheets};
    WindowLayout layout{window, frame, player, playback};
    OverlayChrome chrome{window, layout, playback};
    // Stands before `statistics`, which is handed one of its items, and before the parts that take
    // the menu whole.
    MainMenu menu{window, layout, sheets};
    InputRouter input{window, layout, chrome, playback};

    Equalizer equalizer{player};
    // Depends on no other part, and none below is given it.
    UpdatePanel updatePanel;

    PlaybackDisplay playbackDisplay{window, playback};
    Statistics statistics{window.stage.bufferLabel, menu.statisticsMenuItem, playback, chrome};
    SeekPanel seekPanel{window.stage, chrome, playback, notices, statistics, input};
    SpeedControl speed{window.stage.controls.speedButton, player, playback, chrome};
    WaveformStrip waveform{window.stage, player, playback, chrome, speed};
    Sources sources{window.sidebar, menu, sheets};
    TargetOpener opener{window, menu, layout, chrome, notices};
    Browser browser{window, layout, sheets, playback};
    Playlist playlist{window, menu, layout, sheets, opener, browser, playback};
    BufferModes bufferModes{window, player, playback, notices, menu};
    Recording recording{window, layout, player, playback, notices, input, menu};
    Screenshots screenshots{window, playback, notices, input, menu};
    // Has to follow `bufferModes`, `equalizer` and `recording`, as it is given all three.
    Outputs outputs{window, menu, sheets, chrome, playback, notices, bufferModes, equalizer, recording};
};

}  // namespace tovrel::native
