/*
 * Checks that a cache limited to 3 entries and a cost of 10 drops the least recently used first.
 */
#include "base/LruCache.h"

#include <string>

#include "support/Test.h"

namespace tovrel {
namespace {

TEST(LruCache, EvictsTheLeastRecentlyUsedByCountAndByCost) {
    LruCache<char, int> cache(3, 10);
    // Looking up a key counts as use, so this leaves the held keys in alphabetical order of use.
    const auto held = [&] {
        std::string keys;
        for (const char key : std::string("abcde")) {
            keys += cache.Find(key) ? std::string(1, key) : "";
        }
        return keys;
    };
    for (const char key : {'a', 'b', 'c', 'a', 'd'}) {
        cache.Put(key, 0, 2);
    }
    EXPECT_EQ(held(), "acd");
    cache.Find('a');
    // The cost would be 6 + 8 = 14. Dropping c and d brings it to 10, which just fits.
    cache.Put('e', 0, 8);
    EXPECT_EQ(held(), "ae");
    // An entry above the whole limit is not kept, and the old a goes too, but e stays.
    cache.Put('a', 0, 11);
    EXPECT_EQ(held(), "e");
}

}  // namespace
}  // namespace tovrel
