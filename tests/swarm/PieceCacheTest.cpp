/*
 * Fills a piece cache in a temporary folder or on a small volume, and checks by file names and
 * free space which pieces it gives up. A piece starts as a draft, a .part file, and takes its
 * torrent's name when committed. Room is made when a draft starts, so the order of the calls
 * decides what is evicted.
 */
#include "swarm/PieceCache.h"

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Volume.h"
#include "support/SmallVolume.h"
#include "support/Test.h"

namespace tovrel::swarm {
namespace {

using Names = std::vector<std::string>;

// Capacities below are multiples of this, so 4 * kPiece has room for four pieces.
constexpr std::int64_t kPiece = 100;

void Store(PieceCache& cache, const std::string& torrent, int index) {
    Must(cache.StartDraft({"d", index}, kPiece));
    Must(cache.Commit({"d", index}, torrent));
}

TEST(PieceCache, EvictsTheLeastRecentlyReadButNoPinOrDraft) {
    const TempFolder folder;
    const auto cache = Must(PieceCache::Open(folder.path(), 4 * kPiece));
    Store(*cache, "a", 0);
    Store(*cache, "a", 1);
    Store(*cache, "b", 0);
    Store(*cache, "b", 1);
    // a-0 is the oldest, and only the pin keeps it. Reading a-1 next makes it newer than b-0,
    // which is then the one to go.
    cache->Pin("a", {0, 1});
    Must(cache->OpenPiece({"a", 1}, kPiece));

    Must(cache->StartDraft({"d", 7}, kPiece));
    EXPECT_EQ(folder.Names(), (Names{"a-0", "a-1", "b-1", "d-7.part"}));

    // Without its pin a-0 goes when b-2 needs room. Discarding d-7 then frees a place, so b-3
    // evicts nothing.
    cache->Unpin("a", {0, 1});
    Store(*cache, "b", 2);
    cache->DiscardDrafts("d");
    Store(*cache, "b", 3);
    EXPECT_EQ(folder.Names(), (Names{"a-1", "b-1", "b-2", "b-3"}));
}

TEST(PieceCache, TrimsTheOldestWhenOpened) {
    const TempFolder folder;
    // The lower index gets the later time, so the order must come from the modification times.
    Must(SetModified(folder.Write("a-0", std::string(kPiece, 'x')), 2'000'000'000));
    Must(SetModified(folder.Write("a-1", std::string(kPiece, 'x')), 1'000'000'000));

    EXPECT_TRUE(Must(PieceCache::Open(folder.path(), kPiece))->Contains({"a", 0}));
    EXPECT_EQ(folder.Names(), Names{"a-0"});
}

// The cache gives up its oldest pieces, rather than the last free bytes of the volume, and refuses a draft that cannot
// be written above the reserve.
TEST(PieceCache, LeavesTheReserveFreeOnItsVolume) {
    const SmallVolume volume(128 * kMiB);
    constexpr std::int64_t kLarge = 4 * kMiB;
    // The capacity exceeds the volume, so only free space can force evictions: 40 pieces of 4 MiB
    // are 160 MiB.
    const auto cache = Must(PieceCache::Open(volume.path(), kGiB));
    const std::int64_t reserve = CacheReserve(Must(SpaceOf(volume.path())));
    for (int index = 0; index < 40; ++index) {
        const OpenFile draft = Must(cache->StartDraft({"d", index}, kLarge));
        Must(draft.WriteAt(std::string(kLarge, 'x'), 0));
        Must(cache->Commit({"d", index}, "a"));
        ASSERT_GE(Must(SpaceOf(volume.path())).available, reserve) << index;
    }
    EXPECT_TRUE(cache->Contains({"a", 39}));
    EXPECT_FALSE(cache->Contains({"a", 0}));

    // Pins all that the loop stored, so that nothing can be evicted for the next draft.
    cache->Pin("a", {0, 40});
    const auto refused = cache->StartDraft({"d", 40}, 2 * reserve);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().SystemCode(), ENOSPC);
    EXPECT_TRUE(cache->Drafts("d").empty());
}

}  // namespace
}  // namespace tovrel::swarm
