#pragma once

#include <chrono>
#include <cstdint>

namespace tovrel::inline base {

using namespace std::chrono_literals;

/// The clock of every time-out and interval.
using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using TimePoint = Clock::time_point;

inline double ToSeconds(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

/// The wall clock in the unit of file times.
inline std::int64_t UnixNanoseconds() {
    return std::chrono::nanoseconds(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace tovrel::inline base
