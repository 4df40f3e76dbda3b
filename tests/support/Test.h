#pragma once

// What every test file includes.

#include <ostream>

#include <gtest/gtest.h>

#include "base/Environment.h"
#include "base/Json.h"
#include "support/Eventually.h"
#include "support/Must.h"
#include "support/TempFolder.h"

/// Skips a test that multicasts, bootstraps or needs lan0, unless it runs in the sandbox's private network.
#define REQUIRE_LAN()                                       \
    if (::tovrel::Environment("TOVREL_TEST_LAN").empty()) { \
        GTEST_SKIP() << "needs the sandbox's private LAN";  \
    }

namespace tovrel::inline base::json {

inline void PrintTo(const Value& value, std::ostream* stream) {
    *stream << Encode(value);
}

}  // namespace tovrel::inline base::json
