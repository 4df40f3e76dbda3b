#pragma once

#include <QApplication>
#include <clocale>
#include <vector>

#include "native/player/Player.h"

#include "support/Eventually.h"

namespace tovrel::native {

/// An application whose windows are never on screen. One at a time: a benchmark run makes several in turn.
inline QApplication offscreenApplication() {
    static char program[] = "tests", option[] = "-platform", platform[] = "offscreen";
    static char* arguments[3];
    static int count;
    // The application takes the options that it reads out of the list, so the list is laid out anew for each one.
    arguments[0] = program;
    arguments[1] = option;
    arguments[2] = platform;
    count = std::size(arguments);
    return QApplication(count, arguments);
}

/// Whether the condition came to hold in time, while the main thread's events are handled.
template <typename Predicate>
bool settles(Predicate holds) {
    return Eventually([&] {
        QApplication::processEvents();
        return holds();
    });
}

/// Creates the window's player with neither sound nor picture, observing what playback follows.
inline bool createQuietPlayer(Player& player,
                              const std::vector<const char*>& observed = {"time-pos", "duration", "pause"}) {
    std::setlocale(LC_NUMERIC, "C");
    if (!player.create({{"ao", "null"}, {"vo", "null"}, {"keep-open", "yes"}})) {
        return false;
    }
    for (const char* name : observed) {
        player.observe(name);
    }
    return true;
}

}  // namespace tovrel::native
