#pragma once

#include <QString>

namespace tovrel::native {

/// The whole seconds of a time; 0 for one that is negative or not finite.
int wholeSeconds(double seconds);

/// "1:01" below an hour, "1:02:05" from there on.
QString TovrelTimeText(double seconds);

}  // namespace tovrel::native
