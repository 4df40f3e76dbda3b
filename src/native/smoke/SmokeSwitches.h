#pragma once

#include <QString>

namespace tovrel::native {

/// Whether the variable reads as true: after optional blanks, a sign and leading zeros, its first character is Y, y, T,
/// t or a digit from 1 to 9. Absent or anything else is false.
bool smokeTrue(const char* variable);
/// Whether the variable exists, whatever its value, the empty value included.
bool smokePresent(const char* variable);
/// The variable read as a number, as far as it reads as one; 0 when absent.
double smokeNumber(const char* variable);

}  // namespace tovrel::native
