/*
 * Converts between seconds and the clock notation that UPnP uses for positions and durations.
 */
#include "upnp/Time.h"

#include <cmath>

#include <fmt/core.h>

#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::upnp {

std::string Time(double seconds) {
    // Rounding comes before the split so that it carries over: 59.9996 becomes 60000 ms and
    // "00:01:00.000", not a seconds field of 60.
    const auto total = std::isfinite(seconds) ? SaturatingCast<std::uint64_t>(std::round(seconds * 1000)) : 0;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", total / 3'600'000, total / 60'000 % 60, total / 1000 % 60,
                       total % 1000);
}

double ParseTime(std::string_view text) {
    const auto parts = Split(text, ":");
    if (parts.size() != 3) {
        return 0;
    }
    // An unreadable part becomes -1, which the range check below turns into 0 for the whole.
    const double hours = ParseNumber<double>(TrimPrefix(parts[0], "+")).value_or(-1);
    const double minutes = ParseNumber<double>(parts[1]).value_or(-1);
    const double seconds = ParseNumber<double>(parts[2]).value_or(-1);
    const double total = hours * 3600 + minutes * 60 + seconds;
    const bool inRange = hours >= 0 && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60;
    return inRange && std::isfinite(total) ? total : 0;
}

}  // namespace tovrel::upnp
