/*
 * Checks the cache of folder listings in memory and on disk, and the walk and child filter built
 * on it. The ScriptedSource records each listing it is asked for, so a test can tell an answer
 * from the cache from a new fetch. Holding a folder keeps its fetch running while other callers
 * join, give up or close the cache. New caches on the same data folder show what survives a
 * restart.
 */
#include "app/browse/DirectoryCache.h"

#include <future>

#include <fmt/core.h>

#include "ScriptedSource.h"
#include "app/browse/Walk.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "support/Test.h"

namespace tovrel::app {
namespace {

using Names = std::vector<std::string>;
using enum DirectoryCache::Urgency;

class DirectoryCacheTest : public testing::Test {
protected:
    Result<Rows> Get(DirectoryCache& from, const std::string& folder, const Context& context = {},
                     DirectoryCache::Urgency urgency = Foreground) {
        // Accepts a listing up to the normal lifetime old; anything older must be fetched.
        return from.GetSince(context, folder, urgency, DirectoryCache::Ago(DirectoryCache::kLifetime));
    }

    std::future<Result<Rows>> Ask(const std::string& folder, const Context& context = {},
                                  DirectoryCache::Urgency urgency = Foreground) {
        // Folder and context are copied, because the references may point to temporaries that are
        // gone before the thread runs.
        return std::async(std::launch::async, [=, this] { return Get(cache, folder, context, urgency); });
    }

    /// Whether a new cache, as after a restart, has to ask the source.
    bool FetchesAfterRestart(const std::string& folder, bool freshOnly = false) {
        // The new cache has nothing in memory, so without a new entry in the source's record the
        // answer came from disk.
        const std::size_t before = source->Listed().size();
        DirectoryCache restarted(owner, {.root = data.path(), .freshOnly = freshOnly});
        Must(Get(restarted, folder));
        return source->Listed().size() > before;
    }

    TempFolder data;
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    SourceOwner owner{source};
    DirectoryCache cache{owner, {.root = data.path()}};
};

TEST_F(DirectoryCacheTest, TrustsOnlyYoungAndSoundFiles) {
    source->Set("/", {"a.mkv"});
    Must(Get(cache, "/"));
    const std::string file = DirectoryFilename(data.path(), *source, "/");
    EXPECT_EQ(data.Names(), Names{path::Base(file)});
    EXPECT_FALSE(FetchesAfterRestart("/"));
    EXPECT_TRUE(FetchesAfterRestart("/", /*freshOnly=*/true));

    // One second more than five minutes.
    Must(SetModified(file, DirectoryCache::Ago(301s)));
    EXPECT_TRUE(FetchesAfterRestart("/"));
    // Broken JSON, a size of the wrong type, and a valid empty list padded to two bytes more than
    // 8 MiB. Each is written just now, so only the content can be the reason to refuse it.
    for (const std::string& text : Names{"[{", R"([{"size":"1"}])", "[]" + std::string(8 * kMiB, ' ')}) {
        data.Write(path::Base(file), text);
        EXPECT_TRUE(FetchesAfterRestart("/")) << text.substr(0, 20);
    }
}

TEST_F(DirectoryCacheTest, NeverStoresNamesThatWouldComeBackChanged) {
    source->Set("/", {"a.mkv"});
    EXPECT_TRUE(FetchesAfterRestart("/"));
    source->Set("/", {"a.mkv", "caf\xE9.mkv"});
    // Needs freshOnly, since the file from the step before is young and would otherwise be used.
    EXPECT_TRUE(FetchesAfterRestart("/", /*freshOnly=*/true));
    // This cache has not been asked before. Had the older file with only a.mkv been left in place,
    // it would answer from that.
    EXPECT_EQ(Must(Get(cache, "/")).entries().back().name, "caf\xE9.mkv");
}

TEST_F(DirectoryCacheTest, CallersShareOneFetch) {
    source->Set("/", {"a.mkv"});
    source->Hold("/");
    auto first = Ask("/");
    ASSERT_TRUE(Eventually([&] { return source->waiting == 1; }));

    const CancelScope impatient({}, 50ms);
    // Only the caller that ran out of time gets the error; the fetch goes on for the first one.
    EXPECT_EQ(ErrorText(Get(cache, "/", impatient.context())), "context deadline exceeded");
    source->Release();
    EXPECT_EQ(Must(first.get()).size(), 1u);
    // Two callers, but the source was asked once.
    EXPECT_EQ(source->Listed(), Names{"/"});
}

TEST_F(DirectoryCacheTest, AFetchEndsWithItsLastCallerItsTimeOrTheCache) {
    source->Hold("/");
    const auto endsBy = [&](const Context& context, const std::function<void()>& end) {
        auto answer = Ask("/", context);
        EXPECT_TRUE(Eventually([&] { return source->waiting == 1; }));
        end();
        EXPECT_EQ(ErrorText(answer.get()), "context canceled");
        // The caller's error is not enough: the listing at the source must stop as well.
        EXPECT_TRUE(Eventually([&] { return source->waiting == 0; }));
    };
    const CancelScope caller;
    endsBy(caller.context(), [&] { caller.Cancel(); });
    // The cache is of no use after this, so the time limit below is tried on another one.
    endsBy({}, [&] { cache.Close(); });

    DirectoryCache hurried(owner, {.root = data.path(), .fetchTimeout = 10ms});
    EXPECT_EQ(ErrorText(Get(hurried, "/")), "context deadline exceeded");
    // None of the fetches finished, so none may have left a file.
    EXPECT_EQ(data.Names(), Names{});
}

TEST_F(DirectoryCacheTest, BackgroundFetchesTakeTurnsAndLetBrowsingPass) {
    std::vector<std::future<Result<Rows>>> answers;
    for (const char* folder : {"/a", "/b"}) {
        source->Hold(folder);
        answers.push_back(Ask(folder, {}, Background));
    }
    // Two held fetches take up all the places there are for background work.
    EXPECT_TRUE(Eventually([&] { return source->waiting == 2; }));
    source->Set("/c", {});
    source->Set("/d", {});

    const CancelScope impatient({}, 50ms);
    // This folder is not held, so it can only fail by waiting for its turn until the time is up.
    EXPECT_FALSE(Get(cache, "/c", impatient.context(), Background));
    EXPECT_TRUE(Get(cache, "/d"));
    // The futures wait for their threads when destroyed, so the held listings must be let go
    // first.
    source->Release();
}

TEST_F(DirectoryCacheTest, WalksBreadthFirstUpToItsLimit) {
    Names names;
    for (int number = 0; number < 20; ++number) {
        names.push_back(fmt::format("{}/", number));
        // The folders named deep are never set, so each visit to one counts as a failure and shows
        // how far the walk went.
        source->Set(fmt::format("/{}", number), {"deep/"});
    }
    source->Set("/", names);
    const Rows top = Must(Get(cache, "/"));

    const auto walk = [&](std::size_t limit) {
        std::pair<int, int> listedAndFailed;
        const auto visit = [&](const std::string&, const Result<Rows>& rows) {
            // Counts without a lock, relying on Walk to make its visits one at a time and to
            // finish them before it returns.
            ++(rows ? listedAndFailed.first : listedAndFailed.second);
        };
        Walk({}, cache, "/", top, {.limit = limit, .visit = visit});
        return listedAndFailed;
    };
    // All 20 upper folders come first, which leaves 3 visits for the deep ones. Going depth first
    // would give about 12 and 11.
    EXPECT_EQ(walk(23), std::pair(20, 3));
    // Zero means no limit, so all 40 folders are visited.
    EXPECT_EQ(walk(0), std::pair(20, 20));
}

TEST(ChildDirectories, IgnoresRowsThatLeadElsewhere) {
    const Rows rows({
        {.name = "in", .path = "/a//in/", .dir = true},
        {.name = "file", .path = "/a/file"},
        {.name = "self", .path = "/a", .dir = true},
        {.name = "out", .path = "/a/../out", .dir = true},
        {.name = "deep", .path = "/a/b/deep", .dir = true},
        {.name = "..", .path = "/a/x", .dir = true},
    });
    // Paths are compared once tidied: /a//in/ becomes /a/in and stays, while /a/../out becomes
    // /out and is dropped. Only folders directly below /a count, and one named .. is refused
    // whatever its path.
    EXPECT_EQ(ChildDirectories("/a/", rows), Names{"/a/in"});
}

}  // namespace
}  // namespace tovrel::app
