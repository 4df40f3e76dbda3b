/*
 * Sends named commands to the running app and checks the events it answers with, mostly playlists
 * that are filled, played, saved and reopened. Add and Play come first, Column and Latest then
 * read the playlist as last reported, and Await waits for an event whose given fields match.
 * Opening an item goes on in the background, so a test waits for an event before it relies on the
 * result. Where a test claims that something did not happen, it often closes the app before it
 * counts the events.
 */
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlaylistFixture.h"
#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/Media.h"
#include "support/app/FarFolder.h"
#include "support/peers/FileServer.h"
#include "support/peers/Nginx.h"
#include "support/peers/Relay.h"

namespace tovrel::app {
namespace {

using PlaylistTest = PlaylistFixture;

TEST_F(PlaylistTest, AddsMovesAndRemovesByIdsThatAreNeverReused) {
    Add({"/x/b.mkv", "relative.mkv", "http://h/c.mkv", "/d.mkv", "/e.mkv"});
    Add({"/y/a.mkv"}, -5);
    EXPECT_EQ(Column("id"), (Texts{"5", "1", "2", "3", "4"}));
    // The suggested folder follows the first row, which is now /y/a.mkv.
    EXPECT_EQ(Latest()["save_directory"], "/y");

    // The index is a gap in the list as it stood before the move. With 1 2 3 4 5, moving 2 to
    // index 4 puts it before 5 and gives 1 3 4 2 5. Several moved rows keep their order in the
    // list, not that of the request: 5 and 1 arrive as 1 5. Unknown ids are skipped, and an index
    // out of range means the nearer end.
    const struct {
        Texts ids;
        int index;
        Texts order;
    } moves[] = {
        {{"5"}, 99, {"1", "2", "3", "4", "5"}},
        {{"2"}, 4, {"1", "3", "4", "2", "5"}},
        {{"5", "1", "unknown"}, 2, {"3", "1", "5", "4", "2"}},
        {{"2"}, -1, {"2", "3", "1", "5", "4"}},
    };
    for (const auto& [ids, index, order] : moves) {
        app->Send("playlist-move", {{"paths", ids}, {"index", index}});
        EXPECT_EQ(Column("id"), order);
    }
    // Row 2 now leads, and it is a URL, which has no local folder to suggest.
    EXPECT_EQ(Latest()["save_directory"], "");
    app->Send("playlist-remove", {{"paths", Texts{"1", "4"}}});
    EXPECT_EQ(Column("id"), (Texts{"2", "3", "5"}));

    // A new playlist goes on counting ids after 5. The 1,995 rows take 6 to 2000, five of the next
    // ten still fit, and the last of those is 2005. Equal paths count as separate rows.
    app->Send("playlist-new");
    Add(Texts(1995, "/a.mkv"));
    Add(Texts(10, "/b.mkv"));
    EXPECT_EQ(Column("id").size(), 2000u);
    EXPECT_EQ(Column("id").back(), "2005");
    // One message stands for the five refused rows together.
    EXPECT_EQ(app->All("status").size(), 1u);
    app->Await("status", {{"text", "Playlist limit: 2,000 items"}});
}

TEST_F(PlaylistTest, AdvancesOncePerEndingUntilSomethingElseIsPlayed) {
    Add({media.Write("a.mkv", "a"), media.Write("b.mp3", "b"), media.Write("c.mkv", "c")});
    Play("1");
    // The session names this one playback. The endings sent below carry it, so the app can tell
    // which playback they belong to.
    const json::Value first = app->Await("play", {{"name", "a.mkv"}, {"playlist_id", "1"}});
    app->Await("connected", {{"label", "On this Mac"}, {"readonly", false}});
    // The first ending moves on to item 2 and starts a new session. The repeat still carries the
    // old one and must be ignored, or item 3 would become current.
    for (int repeat = 0; repeat < 2; ++repeat) {
        app->Send("playlist-next", {{"direction", 1}, {"session", first["session"]}});
    }
    EXPECT_EQ(Latest()["current"], "2");
    app->Await("play", {{"name", "b.mp3"}, {"playlist_id", "2"}});
    // Adding this to the current position would overflow. A step past the end of the list leaves
    // item 2 current.
    app->Send("playlist-next", {{"direction", std::numeric_limits<std::int64_t>::max()}});
    EXPECT_EQ(Latest()["current"], "2");

    // The same file is also item 3, but opened by its path it belongs to no row. With no current
    // row, a step back has nothing to start from.
    app->Send("play", {{"path", media / "c.mkv"}});
    app->Await("play", {{"name", "c.mkv"}, {"playlist_id", ""}});
    app->Send("playlist-next", {{"direction", -1}});
    EXPECT_EQ(Latest()["current"], "");
}

TEST_F(PlaylistTest, TheLastOpenWins) {
    Add({media.Write("a/1.mkv", "1"), media.Write("b/2.mkv", "2"), media.Write("c/3.mkv", "3")});
    // Nothing is awaited between these opens, so that many of them overlap and a slow early one
    // could finish after a later one.
    for (int round = 0; round < 20; ++round) {
        Play("1");
        Play("2");
    }
    Play("3");
    app->Await("play", {{"name", "3.mkv"}, {"playlist_id", "3"}});
    EXPECT_EQ(app->All("play").back()["name"], "3.mkv");

    // A file opened outside the playlist must also overtake an item that is still opening.
    Play("1");
    app->Send("local", {{"path", media.Write("d/4.mkv", "4")}});
    app->Await("play", {{"name", "4.mkv"}, {"playlist_id", ""}});
    // Closing comes before the counts, so that they include whatever the overtaken opens report
    // while the app shuts down. Being overtaken is no error.
    app->app().Close();
    EXPECT_EQ(app->All("play").back()["name"], "4.mkv");
    EXPECT_EQ(app->All("error").size(), 0u);
}

// The item and the server login run side by side, and the failure of the one must not cancel the
// other.
TEST_F(PlaylistTest, AnItemThatCannotBeReachedLeavesAServerConnectionToFinish) {
    const FileServer ftp(FileServer::Kind::Pyftpdlib, media.path());
    // Slow enough that the item fails long before the login is through.
    const Relay relay(ftp.port(), 300ms);
    app->Send(
        "connect",
        {{"config",
          remote::Config{
              .protocol = "ftp", .host = "127.0.0.1", .port = relay.port(), .user = "tester", .password = "secret"}}});
    // The login has to be under way before the item is played, or the two would not overlap.
    app->Await("status", {{"text", "Connecting to 127.0.0.1…"}});
    Add({media / "gone.mkv"});
    Play("1");
    // The item's error is awaited first. The connection and its listing then have to arrive
    // although the error has already been reported.
    app->Await("error");
    app->Await("connected", {{"label", "FTP · 127.0.0.1"}});
    app->Await("listing", {{"path", "/"}});
}

TEST_F(PlaylistTest, PlaysAFileOfAFolderThatCannotBeListed) {
    const std::string song = media.Write("locked/song.mp3", "song");
    // Mode 0111 lets a path through the folder but refuses to list its names, so the file can be
    // opened only by its full path. These bits do not hold back root.
    ASSERT_EQ(::chmod(path::Dir(song).c_str(), 0111), 0);
    // Deleting the folder's contents needs the read and write bits back. This runs when the test
    // ends, also after a failed assertion, and before the fixture's own folder goes.
    const Defer unlock([&] { ::chmod(path::Dir(song).c_str(), 0755); });
    Add({song});
    Play("1");
    app->Await("play", {{"name", "song.mp3"}, {"playlist_id", "1"}});
    app->app().Close();
    EXPECT_EQ(app->All("error").size(), 0u);
}

TEST_F(PlaylistTest, PlaysAFileThatIsNewerThanTheCachedListing) {
    app->Send("local", {{"path", media.path()}});
    app->Await("listing");
    // Written after the listing has arrived, so the names the app has already read do not include
    // it. The item must be looked up afresh.
    Add({media.Write("new.mkv", "x")});
    Play("1");
    app->Await("play", {{"name", "new.mkv"}});
}

// Playing moves on past failed items. When none is left, one error gathers the reasons in list
// order.
TEST_F(PlaylistTest, SaysOnceWhyNoItemCouldBePlayed) {
    const std::string locked = media.Write("locked.mkv", "x");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Five ways to fail: a missing file, one without read permission, a type that is not media, a
    // folder, and a URL without a host.
    Add({media / "gone.mkv", locked, media.Write("a.txt", ""), media.path(), "http://"});
    const Texts reasons = {"gone.mkv: stat " + media / "gone.mkv" + ": No such file or directory",
                           "locked.mkv: open " + locked + ": Permission denied",
                           "a.txt: Unsupported playlist media file",
                           path::Base(media.path()) + ": Playlist items must be media files",
                           "http:: Enter a complete http:// or https:// video URL"};
    Play("1");
    EXPECT_EQ(app->Await("error")["text"], "Could not play 5 playlist items:\n" + JoinTexts(reasons, "\n"));
    // The last reason is left out of this loop, because the summary error follows it directly.
    for (std::size_t index = 0; index + 1 < reasons.size(); ++index) {
        app->Await("status", {{"text", "Could not play " + reasons[index]}});
    }
    EXPECT_EQ(Latest()["current"], "");
    // The row keeps the bare reason, without the name in front.
    EXPECT_EQ(Column("failure").at(2), "Unsupported playlist media file");
    app->app().Close();
    // Neither a second error nor a stop may follow, even while the app closes.
    EXPECT_EQ(app->All("error").size(), 1u);
    EXPECT_EQ(app->All("stop").size(), 0u);
}

TEST_F(PlaylistTest, NamesAnItemThatFailsAndGoesOnToTheNext) {
    Add({media.Write("a.mkv", "a"), media.Write("b.txt", "b"), media.Write("c.mkv", "c")});
    Play("1");
    const json::Value first = app->Await("play", {{"name", "a.mkv"}, {"playlist_id", "1"}});
    // The text turns the ending into a failure of a.mkv. The repeat belongs to a session that is
    // over and must not skip another row.
    for (int repeat = 0; repeat < 2; ++repeat) {
        app->Send("playlist-next",
                  {{"direction", 1}, {"session", first["session"]}, {"text", "unrecognized file format"}});
    }
    app->Await("status", {{"text", "Could not play a.mkv: unrecognized file format"}});
    // b.txt fails while it is being opened, so the app moves on again without a further command.
    app->Await("status", {{"text", "Could not play b.txt: Unsupported playlist media file"}});
    app->Await("play", {{"name", "c.mkv"}, {"playlist_id", "3"}});
    EXPECT_EQ(Column("failure"), (Texts{"unrecognized file format", "Unsupported playlist media file", ""}));
    app->app().Close();
    // Only a.mkv and c.mkv were played. As an item was found in the end, the failures remain
    // status messages and no error is raised.
    EXPECT_EQ(app->All("play").size(), 2u);
    EXPECT_EQ(app->All("error").size(), 0u);
}

TEST_F(PlaylistTest, NamesAnItemWhoseServerDoesNotAnswerAndGoesOn) {
    const TempFolder site;
    site.Write("far.mkv", "far");
    const Nginx server(site.path());
    Relay relay(server.port());
    // The relay accepts the connection but passes nothing on, so the app has to give up by itself.
    relay.SetSilent(true);
    Add({fmt::format("http://127.0.0.1:{}/far.mkv", relay.port()), media.Write("b.mkv", "b")});
    Play("1");
    const std::string reason = "Could not read the HTTP video; check the connection, URL, and HTTPS certificate";
    // The wait is long because the reason comes only after the app's own time limits have run out.
    EXPECT_TRUE(app->AwaitWithin(60s, "status", {{"text", "Could not play far.mkv: " + reason}}));
    app->Await("play", {{"name", "b.mkv"}, {"playlist_id", "2"}});
    EXPECT_EQ(app->All("error").size(), 0u);
}

// A row added from a browsed source goes on using that source after the browser has left it, and
// the source is closed once no row needs it.
TEST_F(PlaylistTest, BrowserRowsKeepTheirSourceOpen) {
    // Of these three only a.mkv can become a row. The text file is no media, and folder.mkv is a
    // folder despite its name.
    const Texts paths = {media.Write("a.mkv", "a"), media.Write("b.txt", "b"), media / "folder.mkv"};
    Must(MakeFolders(paths[2]));
    const auto far = std::make_shared<FarFolder>();
    app->app().OpenSource(far, media.path());
    const json::Value generation = app->Await("listing")["generation"];
    // This query is not that of the current listing, so the command adds nothing. Had it added
    // a.mkv, id 1 would be taken and the next command's row would get 2.
    app->Send("playlist-browser-add", {{"paths", paths}, {"query", 1}});
    app->Send("playlist-browser-new", {{"paths", paths}, {"query", generation}});
    // A selection without anything playable leaves the playlist as it was instead of replacing it
    // with an empty one.
    app->Send("playlist-browser-new", {{"paths", Texts{paths[2]}}});
    EXPECT_EQ(Column("id"), Texts{"1"});

    // The browser leaves the far source before the row is played, so from here on the row alone
    // holds it open.
    app->Send("local", {{"path", home.path()}});
    app->Await("listing");
    Play("1");
    app->Await("play", {{"name", "a.mkv"}, {"online", true}});
    app->Send("local", {{"path", home.path()}});
    app->Await("listing", {{"path", home.path()}});
    EXPECT_FALSE(far->closed);
    app->Send("playlist-remove", {{"paths", Texts{"1"}}});
    // The source is closed some time after the command returns, hence the wait.
    EXPECT_TRUE(Eventually([&] { return far->closed.load(); }));
}

TEST_F(PlaylistTest, AsksForAnHttpLoginOnlyWhenPlayingAndSavesNoPassword) {
    MakeAudio(media / "a.flac");
    const Nginx server(media.path());
    const std::string url = server.Url("/auth/a.flac");
    Add({url});
    // Adding the item already makes the app ask the server for it. Waiting for that request
    // ensures that the refused look ahead is covered by the count of login prompts below.
    ASSERT_TRUE(Eventually([&] { return !server.Requests().empty(); }));
    Play("1");
    app->Await("http-auth");
    // The source in the config ties this login to the URL that asked for it.
    app->Send("connect",
              {{"config", remote::Config{.source = url, .protocol = "http", .user = "tester", .password = "secret"}}});
    app->Await("connected", {{"label", "Playlist"}, {"readonly", true}});
    app->Await("play", {{"name", "a.flac"}, {"playlist_id", "1"}});
    EXPECT_EQ(app->All("http-auth").size(), 1u);
    EXPECT_EQ(app->All("error").size(), 0u);

    app->Send("playlist-save", {{"path", media / "list.m3u"}});
    app->Await("playlist-saved");
    Restart();
    app->Send("local", {{"path", media / "list.m3u"}});
    // The list remembers the user, so the login form can be filled in, but the password has to be
    // typed again.
    const json::Value config = app->Await("http-auth")["config"];
    EXPECT_EQ(config["user"], "tester");
    EXPECT_TRUE(config["password"].IsNull());
}

TEST_F(PlaylistTest, ReopensAfterARestartWithTitlesDetailsAndThumbnails) {
    // The streams are copied unchanged and only the title is added. The space in the name has to
    // survive saving and reopening the list.
    FFmpeg({"-i", MakeVideo(home / "plain.mp4"), "-c", "copy", "-metadata", "title=Film", media / "a b.mkv"});
    MakeAudio(media / "b.flac");
    const Nginx server(media.path());
    Add({media / "a b.mkv", server.Url("/b.flac")});
    const std::string thumbnail = AwaitItem("1", "thumbnail")["thumbnail"].Text();
    EXPECT_GT(Must(Stat(thumbnail)).size, 0);
    EXPECT_EQ(AwaitItem("2", "detail")["audio"], true);
    app->Send("playlist-save", {{"path", media / "list.m3u8"}});
    app->Await("playlist-saved", {{"path", media / "list.m3u8"}});
    // A new list can be read and written by its owner alone.
    EXPECT_EQ(Must(Stat(media / "list.m3u8")).permissions, 0600u);

    Restart();
    app->Send("local", {{"path", media.path()}});
    app->Await("listing");
    // Playing a playlist file opens the list and starts its first item.
    app->Send("play", {{"path", media / "list.m3u8"}});
    app->Await("playlist-opened");
    app->Await("play", {{"name", "a b.mkv"}, {"playlist_id", "1"}});
    // The second file has no title of its own, and its row says so with an empty text rather than
    // the file name.
    EXPECT_EQ(Column("title"), (Texts{"Film", ""}));
    // The same path as before the restart shows that the picture is found again under the same
    // name.
    EXPECT_EQ(AwaitItem("1", "thumbnail")["thumbnail"], thumbnail);
    EXPECT_TRUE(Contains(AwaitItem("2", "detail")["detail"].Text(), "AUDIO: flac"));
    app->Await("playlist-history", {{"paths", Texts{media / "list.m3u8"}}});
}

// A length taken from the end time alone would be 10:00:20 for the first file. The line break in
// the expected text keeps 0:20 from matching the start of a longer time.
TEST_F(PlaylistTest, GivesTheLengthThatTheFilesOwnTimestampsMean) {
    // As recordings cut from a longer stream are, which also claim to last the whole ten hours.
    FFmpeg({"-i", MakeVideo(home / "plain.mkv", {.seconds = 20}), "-c", "copy", "-output_ts_offset", "36000",
            media / "late.mkv"});
    // Joined with a jump of 1,000 s in time, and chained songs that each count from 0: their runs, added up.
    Add({media / "late.mkv", MakeJoinedTransportStream(media / "joined.ts"), MakeChainedOgg(media / "chained.ogg")});
    const struct {
        const char* id;
        const char* duration;
    } cases[] = {{"1", "Duration: 0:20\n"}, {"2", "Duration: 0:20\n"}, {"3", "Duration: 0:12\n"}};
    for (const auto& [id, duration] : cases) {
        const std::string detail = AwaitItem(id, "detail")["detail"].Text();
        EXPECT_TRUE(Contains(detail, duration)) << detail;
    }
}

TEST_F(PlaylistTest, AppendsThroughALinkAndForgetsWithoutDeleting) {
    // The relative entry is resolved from the folder of the real list, not from that of the link,
    // and is written back as an absolute file URL. Its stated length of 9 is not kept.
    const std::string list = media.Write("lists/real.m3u", "#EXTINF:9,Old\nold.mkv\n");
    ASSERT_EQ(::symlink(list.c_str(), (media / "link.m3u").c_str()), 0);
    const Texts rows = {media.Write("a.mkv", "a")};
    app->Send("local", {{"path", media.path()}});
    app->Await("listing");
    app->Send("playlist-browser-append-file", {{"paths", rows}, {"destination", media / "link.m3u"}});
    // The link is reported by its target, and the count covers the added rows, not the whole list.
    app->Await("playlist-appended", {{"path", list}, {"count", 1}});
    app->Await("playlist-history", {{"paths", Texts{list}}});

    app->Send("playlist-history-forget", {{"path", list}});
    app->Await("playlist-history", {{"paths", Texts{}}});
    // Read after the list was forgotten: it left the history but is still on disk, and the link
    // still leads to it.
    EXPECT_EQ(media.Read("link.m3u"),
              "#EXTM3U\n#EXTINF:-1,Old\nfile://" + media / "lists/old.mkv" + "\n#EXTINF:-1,\nfile://" + rows[0] + "\n");
}

TEST_F(PlaylistTest, AFailedFileJobChangesNothing) {
    const Texts rows = {media.Write("a.mkv", "a")};
    // The first entry is fine and the second is not. The list is refused as a whole instead of
    // being opened in part.
    const std::string bad = media.Write("bad.m3u", "a.mkv\nsmb://h/b\n");
    Must(MakeFolders(media / "folder.m3u"));
    app->Send("local", {{"path", media.path()}});
    app->Await("listing");
    // A line break would split the entry in two when saved, so this row makes saving fail before
    // the file is touched. The error shows the break as a space.
    Add({"/line\nbreak.mkv"});

    const std::string append = "playlist-browser-append-file";
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"local", bad, "Unsupported playlist URL"},
        {"local", media.Write("empty.m3u", "#EXTM3U\n"), "The playlist is empty"},
        {"playlist-save", bad, "A playlist path contains a line break (item 1: /line break.mkv)"},
        {append, bad, "Unsupported playlist URL"},
        {append, media / "folder.m3u", "Choose a regular playlist file"},
        {append, rows[0], "Choose a local M3U or M3U8 playlist"},
        {"playlist-history-forget", "list.m3u", "Choose a local M3U or M3U8 playlist"},
    };
    // The same three fields go with every action, and each action takes those it knows: appending
    // reads the destination and the rows, the others the path.
    for (const auto& [action, file, error] : cases) {
        app->Send(action, {{"path", file}, {"destination", file}, {"paths", rows}});
        EXPECT_EQ(app->Await("error")["text"], error);
    }
    // After seven failures the playlist, the existing list, the folder's names and the history are
    // as before, so no half-written file is left beside them either.
    EXPECT_EQ(Column("id"), Texts{"1"});
    EXPECT_EQ(media.Read("bad.m3u"), "a.mkv\nsmb://h/b\n");
    EXPECT_EQ(media.Names(), (Texts{"a.mkv", "bad.m3u", "empty.m3u", "folder.m3u"}));
    EXPECT_EQ(app->All("playlist-history").size(), 0u);
}

}  // namespace
}  // namespace tovrel::app
