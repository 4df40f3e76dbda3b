/*
 * Checks which files the auxiliary caches delete to stay within a byte budget, and when they do
 * so. Each test writes files of ten bytes, so a budget is easily read as a number of files, and
 * sets modification times because age decides what goes first. A table says which files must
 * survive and is compared with the disk afterwards.
 */
#include "app/browse/AuxiliaryCaches.h"

#include "base/FileSystem.h"
#include "support/Test.h"

namespace tovrel::app {
namespace {

TEST(AuxiliaryCaches, EveryThirtySecondWriteRemovesTheOldestOverTheBudget) {
    // The first four are the oldest yet stay, because they do not count as cache files. The other
    // seven hold 70 bytes, so a budget of 20 costs the oldest five.
    const struct {
        const char* name;
        bool kept;
    } oldestFirst[] = {
        {"notes.txt", true},         {"blocks/v2-0", true},       {"thumbnails/.part", true},
        {"seeks/folder/x", true},    {"directory-1.json", false}, {"torrents/metadata/a", false},
        {"thumbnails/a.jpg", false}, {"playlist/a.json", false},  {"seeks/a.jpg", false},
        {"thumbnails/b.jpg", true},  {"directory-2.json", true},
    };
    const TempFolder data;
    std::int64_t modified = 0;
    for (const auto& file : oldestFirst) {
        Must(SetModified(data.Write(file.name, "0123456789"), modified += 1'000'000'000));
    }
    const auto write = [&](int times) {
        AuxiliaryCaches caches(data.path(), 20);
        for (int count = 0; count < times; ++count) {
            caches.cacheWritten();
        }
    };

    // One write short of a pruning, so even the oldest cache file is still there.
    write(31);
    EXPECT_TRUE(Stat(data / "directory-1.json"));
    write(32);
    for (const auto& file : oldestFirst) {
        EXPECT_EQ(Stat(data / file.name).has_value(), file.kept) << file.name;
    }
}

TEST(AuxiliaryCaches, CountsTheTemporariesBeingWrittenAndRemovesThoseLeftBehind) {
    const struct {
        const char* name;
        bool young;
        bool kept;
    } files[] = {
        {"seeks/.seek-1.jpg", false, false},
        {"directory-1.json", false, false},
        {".listing-1", false, false},
        {"playlist/.tmp-1", false, false},
        {"torrents/metadata/.torrent-1", false, false},
        {"seeks/.notes", false, true},
        {"seeks/.seek-2.jpg", true, true},
        {".listing-2", true, true},
        {"thumbnails/a.jpg", true, true},
    };
    const TempFolder data;
    for (const auto& file : files) {
        const std::string path = data.Write(file.name, "0123456789");
        if (!file.young) {
            // The young files keep the time at which they were just written.
            Must(SetModified(path, 1'000'000'000));
        }
    }
    {
        // The three young files fill the budget exactly. If seeks/.notes counted too, the total
        // would be 40 and a young file would have to go.
        AuxiliaryCaches caches(data.path(), 30);
        caches.pruneAux();
    }
    for (const auto& file : files) {
        EXPECT_EQ(Stat(data / file.name).has_value(), file.kept) << file.name;
    }
}

}  // namespace
}  // namespace tovrel::app
