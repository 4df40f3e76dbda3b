/*
 * Runs the back end inside the test process and talks to it as the interface does: a test sends
 * JSON actions, awaits the typed messages that answer them, and fetches the URLs from "play"
 * messages with curl. Media come either from a real folder opened by path or from a FarFolder,
 * whose transfers a test can stall. Work goes on in the background, so tests wait for messages or
 * poll the disk instead of checking at once. Where a test claims that something was never sent, it
 * closes the app first and then looks through everything received.
 */
#include "app/App.h"

#include <fmt/core.h>
#include <sys/stat.h>

#include "base/Defer.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/app/FarFolder.h"
#include "support/app/TestApp.h"

namespace tovrel::app {
namespace {

using Names = std::vector<std::string>;

// Members are destroyed in reverse order, so the app in `client` ends before the far folder and
// the temporary folders it works on. `client` must also stay below `home`, whose path it is built
// with.
class AppTest : public testing::Test {
protected:
    // With -f, curl fails on an HTTP error status instead of printing the error page, so such a
    // page can't pass for the media's bytes.
    static std::string Fetch(const json::Value& play) { return Output({{"curl", "-sf", play["url"].Text()}}); }

    // Previews go off before the source opens, so that the test's own transfers are what the far
    // folder serves. The app is given the shared pointer, and the test keeps its own to stall the
    // folder and to see it closed.
    void OpenFar() {
        client.Send("previews", {{"enabled", false}});
        client.app().OpenSource(far, media.path());
    }

    // Compared with EXPECT_TRUE(a == b) throughout: EXPECT_EQ would print both 700,000-byte
    // strings on a failure.
    const std::string bytes = PatternBytes(700'000);
    const TempFolder home;
    const TempFolder media;
    const std::shared_ptr<FarFolder> far = std::make_shared<FarFolder>();
    TestApp client{home.path()};
};

TEST_F(AppTest, RejectsMalformedActionsAndGoesOn) {
    // Each entry breaks in its own way: no JSON, not an object, cut short, a wrong type, a
    // negative or fractional number, a number past the range of a double (about 1.8e308), and
    // nesting a million levels deep, which would exhaust the stack of a parser that recurses
    // without a limit.
    const std::string malformed[] = {
        "",
        "[]",
        R"({"action":"ready")",
        R"({"action":7})",
        R"({"action":"ready","query":-1})",
        R"({"action":"ready","index":1.5})",
        R"({"action":"ready","paths":[1]})",
        R"({"position":1e999})",
        std::string(1'000'000, '['),
    };
    for (const std::string& text : malformed) {
        client.app().Handle(text);
        client.Await("error", {{"text", "Could not process that action. Please try again"}});
    }
    // Odd but well-formed values are accepted: 1e300 fits a double though no integer type, and
    // null and unknown members do no harm. The answer also shows that the app survived the input
    // above.
    client.Send("metrics", {{"buffered", 1e300}, {"audio_track", nullptr}, {"unknown", 1}});
    client.Await("transfer", {{"rate", 0}, {"active", 0}});
}

TEST_F(AppTest, PlaysAFileThatIsNewerThanTheCachedListing) {
    client.Send("local", {{"path", media.path()}});
    client.Await("connected", {{"label", "On this Mac"}});
    client.Await("listing");

    // The folder was listed while still empty, so the first pass plays a file the listing lacks.
    // The second rewrites it from 700,000 to 700,005 bytes, and a size remembered from before
    // would cut off "grown".
    for (const std::string& contents : {bytes, bytes + "grown"}) {
        client.Send("local", {{"path", media.Write("song.mp3", contents)}});
        EXPECT_TRUE(Fetch(client.Await("play", {{"online", false}, {"audio", true}})) == contents);
    }
}

TEST_F(AppTest, ListsTheFolderOfAHiddenFileOnceAndPlaysNothing) {
    media.Write("shown.mp3", bytes);
    client.Send("local", {{"path", media.Write(".hidden.mp3", bytes)}});
    client.Await("listing");
    // A refresh of a folder this small lists it again within milliseconds.
    EXPECT_FALSE(client.AwaitWithin(2s, "listing"));
    client.app().Close();
    EXPECT_TRUE(client.All("play").empty());
}

TEST_F(AppTest, PlaysAReadableFileOfAFolderThatCannotBeListed) {
    const std::string song = media.Write("locked/song.mp3", bytes);
    // Mode 0111 leaves only search permission: a file inside can be opened by its name, but the
    // folder's entries can't be read.
    ASSERT_EQ(::chmod(path::Dir(song).c_str(), 0111), 0);
    // Restores the mode even when an assertion leaves the test early, so that the temporary folder
    // can be removed.
    const Defer unlock([&] { ::chmod(path::Dir(song).c_str(), 0755); });
    client.Send("local", {{"path", song}});
    EXPECT_TRUE(Fetch(client.Await("play", {{"name", "song.mp3"}, {"path", song}})) == bytes);
    client.app().Close();
    EXPECT_TRUE(client.All("error").empty());
}

TEST_F(AppTest, SaysWhyAFileCannotBeRead) {
    const std::string song = media.Write("song.mp3", bytes);
    // Needs no undoing: removing a file takes write permission on its folder, not on the file.
    ASSERT_EQ(::chmod(song.c_str(), 0), 0);
    client.Send("local", {{"path", song}});
    client.Await("error", {{"text", "Could not read song.mp3: Permission denied"}});
    client.app().Close();
    EXPECT_TRUE(client.All("play").empty());
}

// The bridge carries text, in which the bytes of such names come as replacement characters.
TEST_F(AppTest, OpensAPathThatIsNotUtf8) {
    // A lone \xe9 is "é" in Latin-1 but invalid in UTF-8. The bad bytes stand in the file's name,
    // in both names, and in the folder's name alone. Each file ends with its own name, so fetching
    // the wrong one shows.
    for (const std::string name : {"caf\xe9 latin1.mp3", "d\xe9j\xe0/caf\xe9.mp3", "d\xe9j\xe0/plain.mp3"}) {
        SCOPED_TRACE(ToValidUtf8(name));
        const std::string song = media.Write(name, bytes + name);
        client.Send("local", {{"path", song}});
        EXPECT_TRUE(Fetch(client.Await("play", {{"name", ToValidUtf8(path::Base(name))}})) == bytes + name);
    }
}

TEST_F(AppTest, PlaysANameThatIsNotUtf8AndRefusesWhatIsNotMedia) {
    media.Write("caf\xe9.mp3", bytes);
    client.Send("local", {{"path", media.Write("notes.txt", "")}});
    client.Await("status", {{"text", "Select a video or audio file to play"}});

    // The path goes back just as the listing gave it, and must still lead to the file whose name
    // holds the invalid byte.
    client.Send("play", {{"path", client.Await("listing")["entries"].Elements().at(0)["path"]}});
    EXPECT_TRUE(Fetch(client.Await("play", {{"name", "caf\uFFFD.mp3"}})) == bytes);
}

TEST_F(AppTest, EndsOnTheLastOfManyOpensAndBrowses) {
    for (const char* action : {"local", "browse"}) {
        Names folders;
        for (int number = 0; number < 40; ++number) {
            // All 40 folders are made before the first action is sent, so that the actions follow
            // each other closely and overlap.
            folders.push_back(path::Dir(media.Write(fmt::format("{}{}/file", action, number), "")));
        }
        for (const std::string& folder : folders) {
            client.Send(action, {{"path", folder}});
        }
        client.Await("listing", {{"path", folders.back()}});
    }
    client.app().Close();
    // After closing, no listing can follow, so an earlier folder that answered late would show up
    // here as the last one.
    EXPECT_EQ(client.All("listing").back()["path"], media / "browse39");
}

TEST_F(AppTest, RunsTwoDownloadsThatOutliveTheirSourceBeingReplaced) {
    const std::string song = media.Write("song.mp3", bytes);
    // Stalled before anything starts; otherwise the first two downloads could finish before the
    // third is asked for and refused.
    far->stalled = true;
    OpenFar();
    for (const char* name : {"first", "second"}) {
        client.Send("download", {{"path", song}, {"destination", home / name}});
        client.Await("status", {{"text", "Downloading song.mp3…"}});
    }
    client.Send("download", {{"path", song}, {"destination", home / "third"}});
    client.Await("error", {{"text", "Two downloads are already running"}});
    client.Send("local", {{"path", home.path()}});
    client.Await("connected");

    far->stalled = false;
    client.Await("status", {{"text", "Downloaded song.mp3"}});
    client.Await("status", {{"text", "Downloaded song.mp3"}});
    EXPECT_TRUE(home.Read("first") == bytes && home.Read("second") == bytes);
    // The source was replaced while both downloads still read from it, so it closes some time
    // after they end, not at the replacement.
    EXPECT_TRUE(Eventually([&] { return far->closed.load(); }));
}

TEST_F(AppTest, NeverDownloadsOrMovesOverAFile) {
    const std::string song = media.Write("song.mp3", bytes);
    const std::string kept = media.Write("kept.mp3", "mine");
    OpenFar();
    client.Send("download", {{"path", song}, {"destination", kept}});
    client.Await("error", {{"text", "open " + kept + ": File exists"}});
    // A relative destination is taken from the source's own folder, so this names the same file as
    // `kept`.
    client.Send("move", {{"path", song}, {"destination", "kept.mp3"}});
    client.Await("error", {{"text", "Destination already exists"}});
    EXPECT_EQ(media.Read("kept.mp3"), "mine");

    // Takes the listing from the opening, so that the one awaited below is that which follows the
    // move.
    client.Await("listing");
    client.Send("move", {{"path", song}, {"destination", "a.mp3"}});
    EXPECT_EQ(client.Await("listing")["entries"].Elements().at(0)["name"], "a.mp3");
}

TEST_F(AppTest, SavesThePlayingVideoWholeUnderAFreeName) {
    home.Write("Downloads/Tovrel/a_b.mkv", "mine");
    const std::string film = media.Write("a:b.mkv", bytes);
    OpenFar();
    client.Send("play", {{"path", film}});
    const json::Value play = client.Await("play", {{"online", true}});

    // The name "a:b" is saved as "a_b", which is taken, hence "a_b (1)". The second request
    // answers with the same path and makes no "a_b (2)".
    for (const int query : {1, 2}) {
        client.Send("buffer-mode", {{"mode", 2}, {"session", play["session"]}, {"query", query}});
        client.Await("full-download",
                     {{"state", "saved"}, {"query", query}, {"path", home / "Downloads/Tovrel/a_b (1).mkv"}});
    }
    EXPECT_EQ(home.Names("Downloads/Tovrel"), (Names{"a_b (1).mkv", "a_b.mkv"}));
    EXPECT_TRUE(home.Read("Downloads/Tovrel/a_b (1).mkv") == bytes);
    EXPECT_TRUE(Fetch(play) == bytes);
}

TEST_F(AppTest, LeavesNoFileWhenAFullDownloadIsLeftOrShutDown) {
    const std::string film = media.Write("film.mkv", bytes);
    far->stalled = true;
    OpenFar();
    client.Send("play", {{"path", film}});
    client.Await("play");
    const auto holds = [&](std::size_t files) {
        return Eventually([&] { return home.Names("Downloads/Tovrel").size() == files; });
    };

    client.Send("buffer-mode", {{"mode", 2}});
    ASSERT_TRUE(holds(1));
    client.Send("buffer-mode", {{"mode", 0}});
    ASSERT_TRUE(holds(0));

    client.Send("buffer-mode", {{"mode", 2}});
    client.Send("download", {{"path", film}, {"destination", home / "copy"}});
    ASSERT_TRUE(holds(1));
    client.app().Close();
    EXPECT_EQ(home.Names("Downloads/Tovrel"), Names());
    // Mode 2 was sent twice. Leaving the download and closing the app add no message of this type,
    // and neither counts as an error.
    EXPECT_EQ(client.All("full-download").size(), 2u);
    EXPECT_EQ(client.All("error").size(), 0u);
}

}  // namespace
}  // namespace tovrel::app
