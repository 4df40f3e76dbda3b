/*
 * Reads the self-test switches from the process environment anew at each call, so nothing is
 * cached here.
 */
#include "native/smoke/SmokeSwitches.h"

#include <cstdlib>

namespace tovrel::native {

bool smokeTrue(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value) {
        return false;
    }
    while (*value == ' ' || *value == '\t' || *value == '\n') {
        ++value;
    }
    if (*value == '+' || *value == '-') {
        ++value;
    }
    // Together with the sign, this makes "-007" true at its 7, while "000" ends at the terminator
    // and is false.
    while (*value == '0') {
        ++value;
    }
    const char first = *value;
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

bool smokePresent(const char* variable) {
    return std::getenv(variable) != nullptr;
}

double smokeNumber(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::strtod(value, nullptr) : 0;
}

}  // namespace tovrel::native
