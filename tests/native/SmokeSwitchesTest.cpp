/*
 * Sets one environment variable to a range of texts and checks how the two switch readers take it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "native/smoke/SmokeSwitches.h"

namespace tovrel::native {
namespace {

constexpr auto kVariable = "TOVREL_SMOKE_SWITCH_UNDER_TEST";

TEST(SmokeSwitches, ReadAVariableAsTrueOnlyWhenItSaysYes) {
    const struct {
        const char* value;
        bool isTrue;
    } cases[] = {
        {"1", true},  {"YES", true}, {"true", true}, {"  +007", true}, {"y", true},      {"", false},
        {"0", false}, {"no", false}, {"000", false}, {"-0x", false},   {"false", false},
    };
    // Numbers count by value: "  +007" is true, while "000" and "-0x" are zero and so false. Being
    // present is separate from being true, so "no" is still present.
    for (const auto& [value, isTrue] : cases) {
        ::setenv(kVariable, value, 1);
        EXPECT_EQ(smokeTrue(kVariable), isTrue) << '"' << value << '"';
        EXPECT_TRUE(smokePresent(kVariable)) << '"' << value << '"';
    }
    ::unsetenv(kVariable);
    EXPECT_FALSE(smokeTrue(kVariable));
    EXPECT_FALSE(smokePresent(kVariable));
}

}  // namespace
}  // namespace tovrel::native
