#pragma once

#include <QString>

namespace tovrel::native {

constexpr double kSlowestSpeed = 0.5;
constexpr double kFastestSpeed = 3;
/// What an arrow key adds to the speed.
constexpr double kSpeedStep = 0.05;

/// Within the range and to the hundredth; the value itself when it is not finite.
double limitedSpeed(double speed);
/// Where a drag to `speed` settles: on a common speed when it is near one.
double snappedSpeed(double speed);
/// One arrow key further, never snapped, so that a key can leave a common speed.
double steppedSpeed(double speed, int direction);

/// "1×", "1.25×", "0.5×": to the hundredth, without trailing zeros.
QString TovrelSpeedText(double speed);

}  // namespace tovrel::native
