/*
 * Checks how the Remux cache prunes its folder, and two smaller rules: an empty prepared file is
 * refused, and two durations match only within a limit. The fixture puts the cache right on its
 * temporary folder and fills it with sparse files of chosen size and age. Pruning goes by those
 * sizes, ages and pins, under the cache's mutex, which the tests hold while they call the methods
 * ending in Locked.
 */
#include "delivery/Remux.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

// One hour in nanoseconds, the unit of the file times here.
constexpr std::int64_t kHour = 3'600'000'000'000;

class RemuxTest : public testing::Test {
protected:
    std::int64_t Now() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    /// A sparse file of that size, last changed `age` nanoseconds ago.
    std::string File(const std::string& name, std::int64_t size, std::int64_t age) {
        const std::string path = path::Join(folder.path(), name);
        Must(MakeFolders(path::Dir(path)));
        const OpenFile file = Must(OpenFile::Open(path, O_CREAT | O_WRONLY | O_CLOEXEC));
        EXPECT_EQ(ftruncate(file.descriptor(), size), 0);
        // Comes after ftruncate, which would set the time to now again.
        Must(SetModified(path, Now() - age));
        return path;
    }

    std::string Folder(const std::string& name, std::int64_t size, std::int64_t age) {
        File(name + "/seg-000000.ts", size, age);
        const std::string path = path::Join(folder.path(), name);
        // Creating the file inside has just changed the folder's own time, so the folder is aged
        // last.
        Must(SetModified(path, Now() - age));
        return path;
    }

    bool Exists(const std::string& path) const { return Stat(path).has_value(); }

    TempFolder folder;
    ffmpeg::Runner runner;
    Remux cache{runner, folder.path()};
};

TEST_F(RemuxTest, PrunesTheLeastRecentlyUsedUnpinnedEntries) {
    // The two entries hold 5 GiB together. The test needs a budget below that which still has room
    // for the 2 GiB one alone.
    const std::string older = Folder("a.hls", 3 * kGiB, 24 * kHour);
    const std::string newer = File("b.mp4", 2 * kGiB, kHour);
    const std::string other = File("notes.txt", 8 * kGiB, 48 * kHour);
    const std::lock_guard guard(cache.mutex());

    cache.PinLocked(older);
    // The pin protects the older entry, so the newer one goes although it was used later.
    cache.PruneLocked(cache.Budget());
    EXPECT_TRUE(Exists(older));
    EXPECT_FALSE(Exists(newer));

    File("b.mp4", 2 * kGiB, kHour);
    cache.PinLocked(newer);
    cache.PruneLocked(cache.Budget());
    EXPECT_TRUE(Exists(older) && Exists(newer));  // both pinned: the cache stays above its budget

    cache.UnpinLocked(older);
    cache.UnpinLocked(newer);
    // Without pins the older entry goes first, and that is enough. The text file is neither
    // removed nor counted, or its 8 GiB would have cost the newer entry its place.
    cache.PruneLocked(cache.Budget());
    EXPECT_FALSE(Exists(older));
    EXPECT_TRUE(Exists(newer));
    EXPECT_TRUE(Exists(other));
}

TEST_F(RemuxTest, RemovesStaleTemporariesEvenWhilePinned) {
    const std::string stalePart = File(".remux-x.part", 10, 48 * kHour);
    const std::string freshPart = File(".remux-y.part", 10, kHour);
    const std::string staleJob = Folder(".hls-old", 10, 48 * kHour);
    const std::string pinnedJob = Folder(".hls-pinned", 10, 48 * kHour);
    const std::lock_guard guard(cache.mutex());
    // A pin does not save a stale part file, but it does save a stale job folder; the unpinned
    // folder of the same age goes. The fresh part file stays without a pin, being one hour old and
    // not 48.
    cache.PinLocked(stalePart);
    cache.PinLocked(pinnedJob);
    cache.PruneLocked(cache.Budget());
    EXPECT_FALSE(Exists(stalePart));
    EXPECT_TRUE(Exists(freshPart));
    EXPECT_FALSE(Exists(staleJob));
    EXPECT_TRUE(Exists(pinnedJob));
}

TEST_F(RemuxTest, RefusesAnEmptyPreparedFile) {
    const std::string empty = File("c.mp4", 0, 0);
    const auto opened = cache.Open(empty, {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "invalid prepared file");
}

TEST(SameDuration, AllowsLessThanTwoSeconds) {
    const auto info = [](const char* duration) { return Info{.format = {.duration = duration}}; };
    // 1.9 s apart still matches, and exactly 2 s does not. A zero or missing duration matches
    // nothing, not even its equal.
    EXPECT_TRUE(SameDuration(info("100.0"), info("101.9")));
    EXPECT_FALSE(SameDuration(info("100"), info("102")));
    EXPECT_FALSE(SameDuration(info("0"), info("0")));
    EXPECT_FALSE(SameDuration(info(""), info("1")));
}

}  // namespace
}  // namespace tovrel::delivery
