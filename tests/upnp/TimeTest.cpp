/*
 * Checks the conversion between seconds and clock text in both directions, including the input
 * that turns into zero.
 */
#include "upnp/Time.h"

#include <cmath>

#include "support/Test.h"

namespace tovrel::upnp {
namespace {

TEST(Time, RoundsToMillisecondsAndTakesNonsenseForZero) {
    // 59.9996 rounds up to 60 and must carry into the minutes. Hours do not wrap at 24: 360000 /
    // 3600 is 100.
    const std::pair<double, const char*> cases[] = {
        {125.5, "00:02:05.500"}, {59.9996, "00:01:00.000"}, {360000, "100:00:00.000"},
        {-5, "00:00:00.000"},    {NAN, "00:00:00.000"},     {INFINITY, "00:00:00.000"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Time(seconds), text);
    }
}

TEST(Time, ParsesOnlyThreePartsInRange) {
    // 3 * 60 + 5.25 is 185.25, which a double holds exactly, so plain equality works.
    EXPECT_EQ(ParseTime("00:03:05.250"), 185.25);
    EXPECT_EQ(ParseTime("1:01:01"), 3661);
    for (const char* text : {"NOT_IMPLEMENTED", "", "3:05", "1:60:00", "0:00:60", "-1:00:00", "inf:0:0", "0:nan:1"}) {
        EXPECT_EQ(ParseTime(text), 0) << text;
    }
}

}  // namespace
}  // namespace tovrel::upnp
