#include "swarm/PieceCache.h"

#include "base/FileSystem.h"
#include "support/Test.h"

namespace tovrel::swarm {
namespace {

using Names = std::vector<std::string>;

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
    cache->Pin("a", {0, 1});
    Must(cache->OpenPiece({"a", 1}, kPiece));

    Must(cache->StartDraft({"d", 7}, kPiece));
    EXPECT_EQ(folder.Names(), (Names{"a-0", "a-1", "b-1", "d-7.part"}));

    cache->Unpin("a", {0, 1});
    Store(*cache, "b", 2);
    cache->DiscardDrafts("d");
    Store(*cache, "b", 3);
    EXPECT_EQ(folder.Names(), (Names{"a-1", "b-1", "b-2", "b-3"}));
}

TEST(PieceCache, TrimsTheOldestWhenOpened) {
    const TempFolder folder;
    Must(SetModified(folder.Write("a-0", std::string(kPiece, 'x')), 2'000'000'000));
    Must(SetModified(folder.Write("a-1", std::string(kPiece, 'x')), 1'000'000'000));

    EXPECT_TRUE(Must(PieceCache::Open(folder.path(), kPiece))->Contains({"a", 0}));
    EXPECT_EQ(folder.Names(), Names{"a-0"});
}

}  // namespace
}  // namespace tovrel::swarm
