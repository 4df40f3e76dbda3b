/*
 * Checks how timestamp text becomes nanoseconds since 1970, or nothing when the text is malformed.
 */
#include "base/Calendar.h"

#include "support/Test.h"

namespace tovrel {
namespace {

TEST(Calendar, ParsesTimestamps) {
    // The offset is subtracted, so 12:30 at +02:00 is 10:30 UTC. Digits below a nanosecond are cut
    // off: 1.9 gives 1. Year 1 does not fit into 64 bits of nanoseconds and counts as 0.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01T00:00:01Z", 1'000'000'000},     {"2024-02-29T12:30:00.25+02:00", 1'709'202'600'250'000'000},
        {"1969-12-31T23:00:00.0000000019-01:00", 1}, {"0001-01-01T00:00:00Z", 0},
        {"2023-02-29T00:00:00Z", std::nullopt},      {"2024-01-01T00:00:00", std::nullopt},
        {"2024-01-01T00:00:00.Z", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseTimestamp(text), expected) << text;
    }
}

}  // namespace
}  // namespace tovrel
