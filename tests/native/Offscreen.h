#pragma once

#include <QApplication>

#include "support/Eventually.h"

namespace tovrel::native {

/// An application whose windows are never on screen. One per process: a second one aborts.
inline QApplication offscreenApplication() {
    static char program[] = "tests", option[] = "-platform", platform[] = "offscreen";
    static char* arguments[] = {program, option, platform};
    static int count = std::size(arguments);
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

}  // namespace tovrel::native
