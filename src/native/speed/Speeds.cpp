/*
 * Limits, rounds, snaps and formats playback speeds, with no state of its own.
 */
#include "native/speed/Speeds.h"

#include <algorithm>
#include <cmath>

namespace tovrel::native {
namespace {

constexpr double kCommonSpeeds[] = {1, 1.25, 1.5, 2};
constexpr double kSnapDistance = 0.045;

double hundredths(double value) {
    return std::round(value * 100) / 100;
}

}  // namespace

double limitedSpeed(double speed) {
    return std::isfinite(speed) ? hundredths(std::clamp(speed, kSlowestSpeed, kFastestSpeed)) : speed;
}

double snappedSpeed(double speed) {
    const double limited = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
    for (const double common : kCommonSpeeds) {
        // The common speeds lie at least 0.25 apart, so at most one can match: 1.21 becomes 1.25,
        // while 1.2 is 0.05 away and stays.
        if (std::abs(limited - common) <= kSnapDistance) {
            return common;
        }
    }
    return hundredths(limited);
}

double steppedSpeed(double speed, int direction) {
    // Rounding keeps repeated steps from gathering floating-point error.
    return limitedSpeed(speed + direction * kSpeedStep);
}

QString TovrelSpeedText(double speed) {
    return QString::asprintf("%g×", hundredths(speed));
}

}  // namespace tovrel::native
