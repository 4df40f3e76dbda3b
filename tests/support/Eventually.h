#pragma once

#include <thread>

#include "base/Clock.h"

namespace tovrel::inline support {

/// How long to wait for what should happen at once, on a loaded machine and under a sanitizer.
constexpr Duration kPatience = 30s;

/// Whether the condition came to hold in time.
template <typename Predicate>
[[nodiscard]] bool Eventually(Predicate holds, Duration patience = kPatience) {
    const TimePoint deadline = Clock::now() + patience;
    while (!holds()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace tovrel::inline support
