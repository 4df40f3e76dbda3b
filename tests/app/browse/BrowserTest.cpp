/*
 * Checks how the browser lists, refreshes and searches folders and which events it sends
 * meanwhile. A ScriptedSource stands in for a server: tests set its folders, hold listings back to
 * fix the order of events, and leave folders unset to make them fail. Previews and preloading are
 * off, so the listings asked for come from browsing, searching and the background walk. Repeated
 * Awaits with the same filter are expected to yield successive events, and many tests depend on
 * that.
 */
#include <algorithm>
#include <future>

#include "BrowserFixture.h"
#include "ScriptedSource.h"
#include "remote/Server.h"

namespace tovrel::app {
namespace {

using Names = std::vector<std::string>;

Names NamesOf(const json::Value& listing) {
    Names names;
    for (const json::Value& entry : listing["entries"].Elements()) {
        names.push_back(entry["name"].Text());
    }
    return names;
}

class BrowserTest : public BrowserFixture {
protected:
    BrowserTest() {
        browser.setPreviews(false);
        browser.setPreload(false);
        source->Set("/", {"Abc/", "other/", "xabcx.mkv", "y.mkv"});
        source->Set("/Abc", {"abc1.mkv", "z.mkv"});
        source->Set("/other", {"abc2.mkv"});
    }

    /// Keeps the background walk from listing anything.
    void Starve() { load.playing = true; }

    void Search(std::uint64_t query, const std::string& text, bool recursive = false, const std::string& folder = "/") {
        browser.search({.query = query, .path = folder, .text = text, .recursive = recursive});
    }

    // Partial results of a search carry searching as true, so this waits past them for the final
    // listing.
    json::Value Outcome(std::uint64_t query) { return log.Await("listing", {{"query", query}, {"searching", false}}); }

    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    // Keeps a share of the source during the whole test, so that the browser giving up its own
    // does not close it.
    SourceOwner owner{source};
};

TEST_F(BrowserTest, ListsAFolderAndWarmsItsSubfoldersWhenPlaybackAllows) {
    Starve();
    Open(owner, "/");
    const auto loading = log.All("loading");
    // Replacing the source sends the first event and browsing the folder the second. Only a change
    // of source resets the search box.
    ASSERT_EQ(loading.size(), 2u);
    EXPECT_EQ(loading[0]["reset_search"], true);
    EXPECT_EQ(loading[1]["reset_search"], false);
    const json::Value listing = log.Await("listing", {{"generation", loading[1]["generation"]}, {"filtered", false}});
    EXPECT_EQ(NamesOf(listing), (Names{"Abc", "other", "xabcx.mkv", "y.mkv"}));
    log.Await("status", {{"text", "4 items · /"}});
    EXPECT_FALSE(Eventually([&] { return source->Listed().size() > 1; }, 100ms));

    load.bufferBits = 10'000;
    // Once the file exists the walk has listed /Abc, so browsing there must use that listing and
    // not ask the source again.
    ASSERT_TRUE(Eventually([&] { return Stat(DirectoryFilename(data.path(), *source, "/Abc")).has_value(); }));
    browser.browseDirectory("/Abc");
    EXPECT_TRUE(browser.find("/Abc/z.mkv"));
    EXPECT_EQ(std::ranges::count(source->Listed(), "/Abc"), 1);
}

TEST_F(BrowserTest, ShowsAnOldListingAtOnceAndKeepsItWhenTheSourceFails) {
    for (const char* folder : {"/other", "/gone"}) {
        const std::string file = DirectoryFilename(data.path(), *source, folder);
        Must(WriteListingFile({}, file, Rows({remote::Entry{.name = "old", .path = "/old"}})));
        // Old enough to be refreshed, but still good enough to show in the meantime.
        Must(SetModified(file, DirectoryCache::Ago(5min)));
    }
    Open(owner, "/other");
    const json::Value old = log.Await("listing");
    const json::Value fresh = log.Await("listing");
    EXPECT_EQ(NamesOf(old), Names{"old"});
    EXPECT_EQ(NamesOf(fresh), Names{"abc2.mkv"});
    // The new rows replace the old ones, so they need a new view with a higher generation.
    EXPECT_GT(fresh["generation"].Number(), old["generation"].Number());

    browser.browseDirectory("/gone");
    log.Await("error", {{"text", "file does not exist"}});
    log.Await("status", {{"text", "Could not refresh folder"}});
    // The source has no folder /gone, so the row from the old file is all there is to show, and it
    // must remain usable.
    EXPECT_TRUE(browser.find("/old"));
}

TEST_F(BrowserTest, ASupersededBrowseIsSilentAndReleasesItsSource) {
    // Close comes last because the same browser has to browse in every round.
    const std::function<void()> successors[] = {
        [&] { browser.browseDirectory("/other"); },
        [&] { browser.replaceSourceLocked(services.Lock(), {}); },
        [&] { browser.Close(); },
    };
    for (const auto& supersede : successors) {
        const auto slow = std::make_shared<ScriptedSource>();
        slow->Set("/other", {});
        slow->Hold("/");
        // Browsing blocks while the listing is held, so it needs a thread of its own.
        auto browse = std::async(std::launch::async, [&] { Open(SourceOwner(slow), "/"); });
        ASSERT_TRUE(Eventually([&] { return slow->waiting == 1; }));
        supersede();
        browse.get();
        // This takes away the browser's share, the last one left. The source must then be closed,
        // even though the test still points to the object.
        browser.replaceSourceLocked(services.Lock(), {});
        EXPECT_TRUE(Eventually([&] { return slow->closed.load(); }));
    }
    // Only the first successor lists a folder, the empty /other. The three superseded browses add
    // nothing.
    EXPECT_EQ(log.All("listing").size(), 1u);
    EXPECT_EQ(log.All("status").size(), 1u);
    EXPECT_EQ(log.All("error").size(), 0u);
}

TEST_F(BrowserTest, SearchesTheShownFolderInTheOrderTyped) {
    Open(owner, "/");
    Search(7, "ABC");
    EXPECT_EQ(NamesOf(Outcome(7)), (Names{"Abc", "xabcx.mkv"}));
    // Rows that the filter hides cannot be found either.
    EXPECT_FALSE(browser.find("/y.mkv"));

    const std::size_t views = log.All("loading").size();
    // Query 5 is older than the 7 already seen, as when messages arrive late, so it must change
    // nothing.
    Search(5, "y");
    EXPECT_EQ(log.All("loading").size(), views);
    // A repeated number is still accepted, and an empty text brings back the whole folder.
    Search(7, "");
    EXPECT_EQ(Outcome(7)["filtered"], false);

    // A search meant for a folder that is not being shown is dropped: the search box is reset and
    // all four rows come back.
    Search(8, "y", false, "/elsewhere");
    log.Await("loading", {{"query", 8}, {"reset_search", true}});
    EXPECT_EQ(NamesOf(Outcome(8)).size(), 4u);
}

TEST_F(BrowserTest, ARecursiveSearchGrowsAndIsRemembered) {
    // With /other held the search cannot finish, so both partial results can be seen.
    source->Hold("/other");
    Open(owner, "/");
    Search(1, "abc", true);
    const json::Value first = log.Await("listing", {{"query", 1}, {"searching", true}});
    EXPECT_EQ(NamesOf(first), (Names{"Abc", "xabcx.mkv"}));
    EXPECT_EQ(NamesOf(log.Await("listing", {{"query", 1}, {"searching", true}})).back(), "abc1.mkv");
    source->Release();
    const json::Value last = Outcome(1);
    EXPECT_EQ(NamesOf(last), (Names{"Abc", "xabcx.mkv", "abc1.mkv", "abc2.mkv"}));
    // Rows were only added at the end, so the view is still the same one.
    EXPECT_EQ(last["generation"], first["generation"]);

    // Differs only in case from the finished search, so its full result is shown at once while the
    // folders are searched again.
    Search(2, "ABC", true);
    EXPECT_EQ(NamesOf(log.Await("listing", {{"query", 2}, {"searching", true}})), NamesOf(last));
    Outcome(2);

    // A refresh runs the search again. Rows that stay keep their places, and a lost one begins a new view.
    source->Set("/Abc", {"abc0.mkv"});
    browser.refresh();
    const json::Value remembered = log.Await("listing", {{"query", 2}, {"searching", true}});
    const json::Value refreshed = Outcome(2);
    // abc1.mkv is gone. abc2.mkv moves up, and abc0.mkv goes last although its folder comes before
    // /other.
    EXPECT_EQ(NamesOf(refreshed), (Names{"Abc", "xabcx.mkv", "abc2.mkv", "abc0.mkv"}));
    EXPECT_GT(refreshed["generation"].Number(), remembered["generation"].Number());
    EXPECT_TRUE(log.Await("loading", {{"generation", refreshed["generation"]}})["reset_search"].IsNull());
}

TEST_F(BrowserTest, AnIncompleteSearchSaysSoAndIsNotRemembered) {
    // The folder broken/ is named here but never set, so listing it fails and counts as skipped.
    source->Set("/", {"Abc/", "broken/"});
    Open(owner, "/");
    // Both rounds must begin with the top folder alone. A remembered result would show abc1.mkv in
    // the second one's first listing.
    for (const std::uint64_t query : {1, 2}) {
        Search(query, "abc", true);
        EXPECT_EQ(NamesOf(log.Await("listing", {{"query", query}})), Names{"Abc"});
        const json::Value result = Outcome(query);
        EXPECT_EQ(NamesOf(result), (Names{"Abc", "abc1.mkv"}));
        EXPECT_EQ(result["skipped"], 1);
    }
}

TEST_F(BrowserTest, ARecursiveSearchFindsNoMoreThanAListingHolds) {
    // Each folder holds nearly half of what a listing may, and one more folder.
    std::string folder = "/";
    // The first two folders give slightly fewer matches than the limit, and the third goes past
    // it. The folders named deeper do not match the text.
    for (int depth = 0; depth < 3; ++depth) {
        Names names{"deeper/"};
        for (std::size_t number = 0; number < remote::kListingEntryLimit / 2 - 1; ++number) {
            names.push_back(fmt::format("{}-{}.mkv", depth, number));
        }
        source->Set(folder, names);
        folder = path::Join(folder, "deeper");
    }
    // Holds back the background walk only; the search itself still lists folders during playback.
    Starve();
    Open(owner, "/");
    Search(1, "mkv", true);
    const json::Value result = Outcome(1);
    EXPECT_EQ(result["entries"].Elements().size(), remote::kListingEntryLimit);
    EXPECT_EQ(result["skipped"], 1);
}

TEST_F(BrowserTest, SaysThatAServerTookTooLongToListAFolder) {
    // A second browser with a time limit of 100 ms, so the held listing runs out of time without
    // being released.
    Browser impatient(services, 100ms);
    source->Hold("/");
    impatient.replaceSourceLocked(services.Lock(), owner);
    impatient.browseDirectory("/");
    EXPECT_EQ(log.Await("error")["text"], "The server took too long to list this folder");
    log.Await("status", {{"text", "Could not refresh folder"}});
}

TEST_F(BrowserTest, AMoveIsSeenInBothFolders) {
    Starve();
    Open(owner, "/other");
    // Both folders have now been listed and cached, so without the call to moved the old listings
    // would still be used.
    browser.browseDirectory("/Abc");
    source->Set("/Abc", {"abc1.mkv"});
    source->Set("/other", {"abc2.mkv", "z.mkv"});
    browser.moved(owner, "/Abc", "/other");
    EXPECT_FALSE(browser.find("/Abc/z.mkv"));
    // Opening the source anew also shows that no stale listing of /other is left on disk.
    Open(owner, "/other");
    EXPECT_TRUE(browser.find("/other/z.mkv"));
}

TEST_F(BrowserTest, FollowsNamesThatAreNotUtf8DownAndUp) {
    // A lone E9 byte is not valid UTF-8, so the window gets U+FFFD in its place and sends that
    // back as the path.
    source->Set("/", {"caf\xE9/"});
    source->Set("/caf\xE9", {"in/", "\xFF.mkv"});
    source->Set("/caf\xE9/in", {});
    Open(owner, "/");
    // Goes down two levels and up again. The source knows no folder by the shown name, so each
    // step works only if the browser finds the real bytes.
    for (const char* folder : {"/caf\uFFFD", "/caf\uFFFD/in", "/caf\uFFFD"}) {
        browser.browseDirectory(folder);
    }
    Search(1, "mkv", false, "/caf\uFFFD");
    EXPECT_EQ(NamesOf(Outcome(1)), Names{"\uFFFD.mkv"});
    EXPECT_EQ(browser.find("/caf\uFFFD/\uFFFD.mkv").value().entry.path, "/caf\xE9/\xFF.mkv");
    EXPECT_EQ(log.All("error").size(), 0u);
}

}  // namespace
}  // namespace tovrel::app
