#include "base/Timeline.h"

#include "support/Test.h"

namespace tovrel {
namespace {

TEST(Timeline, CountsAlongItsRunsBothWays) {
    // Two recordings joined: the second one's clock is 1,000 s ahead.
    const Timeline joined({{0, 10}, {1010, 1020}});
    EXPECT_EQ(joined.Length(), 20);
    const struct {
        double file;
        double along;
    } cases[] = {{0, 0}, {4, 4}, {10, 10}, {1010, 10}, {1015, 15}, {1020, 20}};
    for (const auto& [file, along] : cases) {
        EXPECT_EQ(joined.Along(file), along) << file;
        EXPECT_EQ(joined.FileTime(along), along == 10 ? 1010 : file) << along;
    }
    // A time between the runs, as the player may pass it, is the end of the earlier one.
    EXPECT_EQ(joined.Along(500), 10);

    // Songs chained, each counting from 0, are found by the range that holds them.
    const Timeline chained({{0, 4}, {-3, -1}, {20, 24}});
    EXPECT_EQ(chained.Length(), 10);
    EXPECT_EQ(chained.FileTime(5), -2);
    EXPECT_EQ(chained.Along(21), 7);

    // Without a jump, both times are the same, also past the end.
    for (const Timeline& plain : {Timeline(), Timeline({{0, 20}})}) {
        EXPECT_EQ(plain.Along(25), 25);
        EXPECT_EQ(plain.FileTime(-1), -1);
    }
}

}  // namespace
}  // namespace tovrel
