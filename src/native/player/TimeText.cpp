/*
 * Turns a time in seconds into clock text, dropping the fraction before the digits are split.
 */
#include "native/player/TimeText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrel::native {

int wholeSeconds(double seconds) {
    constexpr double kLongest = std::numeric_limits<int>::max();
    // Clamped before the cast, since converting a double beyond the range of int is undefined.
    return std::isfinite(seconds) ? static_cast<int>(std::clamp(seconds, 0.0, kLongest)) : 0;
}

QString TovrelTimeText(double seconds) {
    const int whole = wholeSeconds(seconds);
    if (whole < 3600) {
        return QString::asprintf("%d:%02d", whole / 60, whole % 60);
    }
    return QString::asprintf("%d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
}

}  // namespace tovrel::native
