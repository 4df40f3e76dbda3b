/*
 * Opens torrents from files, magnet links and saved profiles through a whole app, with seeders as
 * its peers, and compares what the play URL delivers with the files that were seeded. An open
 * leads to AwaitShow; a picked file then goes through preparing and torrent-buffering to play or
 * prepare-error, and the session in these events tells one start from another. Other tests
 * interrupt an open or a start, or send metrics in the player's place to see how they affect peers
 * and thumbnails. Extra files are written before the Seeder is built over their folder.
 */
#include "base/FileSystem.h"
#include "base/Text.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/app/TestApp.h"
#include "support/peers/Seeder.h"
#include "support/peers/Transmission.h"

namespace tovrel::app {
namespace {

class TorrentTest : public testing::Test {
protected:
    void SetUp() override { REQUIRE_LAN(); }

    /// A stall fails the test when no byte has come for a while, well before the test's own time runs out.
    static std::string Fetch(const json::Value& play) {
        // With -f an HTTP error status fails the command instead of passing its body off as the
        // file. Less than one byte a second for 20 seconds ends the transfer, and so do 100
        // seconds in all.
        return Output(
            {{"curl", "-sSf", "--speed-limit", "1", "--speed-time", "20", "--max-time", "100", play["url"].Text()}});
    }

    // Waits for an open to run its full course: metadata found, connection reported as read-only
    // under the torrent's name, root folder listed.
    void AwaitShow(std::string_view label) {
        client.Await("status", {{"text", "Opening torrent · waiting for metadata and peers…"}});
        client.Await("connected", {{"label", "Torrent · " + std::string(label)}, {"readonly", true}});
        client.Await("listing", {{"path", "/"}});
    }

    const TempFolder home;
    const TempFolder content;
    const std::string show = content.Write("Show/notes.txt", "Seen on stage.");
    const std::string clip = MakeVideo(content / "Show/clip.mp4", {.seconds = 2});
    const std::string tone = MakeAudio(content / "Show/tone.m4a", 1);
    // Declared after home, whose path it needs, so the app is also gone before its folder is
    // removed.
    TestApp client{home.path()};
};

TEST_F(TorrentTest, OpensAFileAndPlaysAVideoAndASongOnceTheirStartsCanBeRead) {
    const Seeder seeder(content / "Show");
    // The seeder hangs up on a torrent that wants nothing, and has to be called again when the video is picked.
    client.Send("local", {{"path", seeder.TorrentFile()}});
    AwaitShow("Show");
    // Kept for the end of the test, where this profile alone has to be enough to open the torrent
    // again.
    const json::Value saved = client.Await("hosts")["hosts"].Elements().at(0);
    EXPECT_EQ(saved["protocol"].Text(), "torrent");
    EXPECT_TRUE(saved["host"].Text().starts_with("torrent:"));

    client.Send("play", {{"path", "/clip.mp4"}});
    client.Await("preparing", {{"name", "clip.mp4"}, {"path", "/clip.mp4"}, {"audio", false}});
    EXPECT_TRUE(client.Await("torrent-buffering")["text"].Text().starts_with("Preparing video · "));
    const json::Value play = client.Await("play", {{"path", "/clip.mp4"}, {"torrent", true}, {"online", true}});
    EXPECT_TRUE(play["audio"].IsNull());
    // A plain comparison, so that a mismatch does not print the whole video.
    EXPECT_TRUE(Fetch(play) == Must(ReadFile(clip)));

    // A song has no video to start from, and plays as sound.
    client.Send("play", {{"path", "/tone.m4a"}});
    // The session is needed below to await the song's own buffering event and not one left over
    // from the video.
    const std::string session = client.Await("preparing", {{"path", "/tone.m4a"}, {"audio", true}})["session"].Text();
    EXPECT_TRUE(
        client.Await("torrent-buffering", {{"session", session}})["text"].Text().starts_with("Preparing audio · "));
    const json::Value song = client.Await("play", {{"path", "/tone.m4a"}, {"torrent", true}, {"audio", true}});
    EXPECT_TRUE(Fetch(song) == Must(ReadFile(tone)));
    EXPECT_TRUE(client.All("prepare-error").empty());

    // A saved torrent opens again from its profile.
    client.Send("connect", {{"config", saved}});
    AwaitShow("Show");
}

TEST_F(TorrentTest, SaysThatAnEmptyVideoIsEmptyAndOffersNoRetry) {
    content.Write("Show/empty.mkv", "");
    const Seeder seeder(content / "Show");
    client.Send("torrent", {{"path", seeder.Magnet()}});
    AwaitShow("Show");
    client.Send("play", {{"path", "/empty.mkv"}});
    const json::Value failure = client.Await("prepare-error");
    // This flag sets an empty file apart from a start that failed for want of data, which might
    // work on another try.
    EXPECT_TRUE(failure["empty"].IsTrue());
    const std::string text = failure["text"].Text();
    // The number of peers in the middle can vary, so only the text around it is compared.
    EXPECT_TRUE(text.starts_with("Could not prepare torrent video (") &&
                text.ends_with(" connected peers): the file is empty."))
        << text;
}

TEST_F(TorrentTest, CountsTheConnectedPeersOfThePlayingTorrentInEachTransfer) {
    const Seeder seeder(content / "Show");
    client.Send("torrent", {{"path", seeder.Magnet()}});
    AwaitShow("Show");
    // An empty session stands for no playing torrent, so the transfer event has to come without a
    // peer count.
    client.Send("metrics", {{"session", ""}});
    EXPECT_TRUE(client.Await("transfer")["peers"].IsNull());
    client.Send("play", {{"path", "/clip.mp4"}});
    const std::string session = client.Await("play", {{"torrent", true}})["session"].Text();
    // The session of the play event ties these metrics to the torrent, whose one peer is the
    // seeder.
    client.Send("metrics", {{"session", session}, {"playing", true}, {"loaded", true}, {"buffered", 2}});
    client.Await("transfer", {{"peers", 1}});
}

TEST_F(TorrentTest, OpensMagnetLinksAndGivesWayToANewerOpen) {
    Seeder seeder(content / "Show");
    client.Send("torrent", {{"path", seeder.Magnet()}});
    AwaitShow("Show");
    client.Send("play", {{"path", "/clip.mp4"}});
    EXPECT_TRUE(Fetch(client.Await("play", {{"torrent", true}})) == Must(ReadFile(clip)));

    // Not a valid hash, so the open gets as far as its status and then fails. This is the single
    // error counted at the end.
    client.Send("torrent", {{"path", "magnet:?xt=urn:btih:nothex"}});
    client.Await("status", {{"text", "Opening torrent · waiting for metadata and peers…"}});
    EXPECT_TRUE(client.Await("error")["text"].Text().starts_with("Could not open torrent: Invalid magnet link: "));

    // Nobody has the metadata of this one, so it waits until a newer open supersedes it.
    seeder.Stop();
    // Forty hexadecimal digits make a well-formed hash, so this link passes the check that the one
    // above failed and goes on to wait for peers.
    client.Send("local", {{"path", "magnet:?xt=urn:btih:" + std::string(40, 'a')}});
    client.Await("status", {{"text", "Opening torrent · waiting for metadata and peers…"}});
    client.Send("local", {{"path", content.path()}});
    client.Await("connected", {{"label", "On this Mac"}});
    client.Await("listing", {{"path", content.path()}});
    // Playing a folder lists it, which shows that the newer open works normally after taking over.
    client.Send("play", {{"path", content / "Show"}});
    client.Await("listing", {{"path", content / "Show"}});
    // Still one, so the superseded open ended without an error of its own.
    EXPECT_EQ(client.All("error").size(), 1u);
}

TEST_F(TorrentTest, WaitsOnThroughOpensThatFailAtOnce) {
    const Seeder seeder(content / "Show");
    client.Send("torrent", {{"path", seeder.Magnet()}});
    // Three opens that cannot succeed: a missing file, an address without a host and a File
    // Browser source with the wrong scheme. They are sent while the torrent may still be waiting,
    // and must not end its open.
    client.Send("local", {{"path", content / "gone.mkv"}});
    client.Send("local", {{"path", "https://"}});
    const json::Object fileBrowser = {{"protocol", "filebrowser"}, {"source", "ftp://files.example/"}};
    client.Send("connect", {{"config", fileBrowser}});
    AwaitShow("Show");
    for (int error = 0; error < 3; ++error) {
        client.Await("error");
    }
    // Checked after all three errors have come. A failed open that stopped the player or reported
    // a connection would raise one of these counts.
    EXPECT_TRUE(client.All("stop").size() == 1 && client.All("connected").size() == 1);
}

TEST_F(TorrentTest, PlaysAMagnetLinkThatOnlyTransmissionSeedsOverTcp) {
    // Its index lies at its end, so that the start-up reads there after the first pieces.
    const std::string film = MakeVideo(content / "Show/film.mp4", {.seconds = 60, .size = "320x180"});
    Seeder maker(content / "Show");
    // The torrent and the link are made by this seeder, but the data has to come from
    // Transmission. It is stopped first because its port is handed on.
    maker.Stop();
    // Gets the folder above Show, since the torrent's own paths begin with Show.
    const Transmission seeder(maker.TorrentFile(), content.path(), maker.port(), false);
    client.Send("torrent", {{"path", maker.Magnet()}});
    AwaitShow("Show");
    client.Send("play", {{"path", "/film.mp4"}});
    EXPECT_TRUE(Fetch(client.Await("play", {{"torrent", true}})) == Must(ReadFile(film))) << seeder.Log();
    EXPECT_TRUE(client.All("prepare-error").empty());
}

TEST_F(TorrentTest, HoldsBackThumbnailsUntilThePlayerIsWellOff) {
    MakeVideo(content / "Show/other.mp4", {.seconds = 2});
    // Slow, so that the thumbnail of the other video would have its time while the first one is being prepared.
    const Seeder seeder(content / "Show", {.uploadLimit = 16 * kKiB});
    client.Send("torrent", {{"path", seeder.Magnet()}});
    AwaitShow("Show");
    client.Send("play", {{"path", "/clip.mp4"}});
    const std::string session = client.Await("preparing")["session"].Text();
    // Thumbnails may have come before the video was picked, so later counts are compared with this
    // one and not with zero.
    const std::size_t before = client.All("thumbnail").size();
    // A player that waits for its file is not playing, yet the start of the file has the swarm to itself.
    client.Send("metrics", {{"session", session}, {"playing", false}});
    client.Await("play", {{"session", session}});
    client.Send("metrics", {{"session", session}, {"playing", true}, {"loaded", true}, {"buffered", 2}});
    // The answer to the metrics shows that they have been taken in, so the count below is not made
    // too early.
    client.Await("transfer");
    EXPECT_EQ(client.All("thumbnail").size(), before);

    // The same metrics as before except that the player is paused. That alone has to let the other
    // video's thumbnail through.
    client.Send("metrics", {{"session", session}, {"playing", false}, {"loaded", true}, {"buffered", 2}});
    client.Await("thumbnail", {{"path", "/other.mp4"}});
}

TEST_F(TorrentTest, AFilePickedDuringAStartEndsThatStartSilently) {
    MakeVideo(content / "Show/other.mp4", {.seconds = 2});
    // The limit keeps the first start busy long enough for the second file to be picked during it.
    const Seeder seeder(content / "Show", {.uploadLimit = 32 * kKiB});
    client.Send("torrent", {{"path", seeder.Magnet()}});
    AwaitShow("Show");
    client.Send("play", {{"path", "/clip.mp4"}});
    const std::string first = client.Await("preparing", {{"path", "/clip.mp4"}})["session"].Text();
    client.Send("play", {{"path", "/other.mp4"}});
    const std::string second = client.Await("preparing", {{"path", "/other.mp4"}})["session"].Text();
    // Waiting for the second session gives the first one time to report something wrongly, so the
    // counts below mean more.
    client.Await("play", {{"session", second}});
    EXPECT_TRUE(client.All("prepare-error").empty());
    // Just the second file plays; the first start ends with neither a play event nor an error.
    EXPECT_EQ(client.All("play").size(), 1u);
    EXPECT_NE(first, second);
}

TEST_F(TorrentTest, QuittingDuringAStartEndsItSilently) {
    Seeder seeder(content / "Show");
    client.Send("torrent", {{"path", seeder.Magnet()}});
    AwaitShow("Show");
    // Stopped once the metadata is there but before the video is picked, so that the start has
    // nobody to read from and cannot finish before the app closes.
    seeder.Stop();
    client.Send("play", {{"path", "/clip.mp4"}});
    // Shows that the start is under way, so that closing really interrupts it.
    client.Await("torrent-buffering");
    client.app().Close();
    // Read after Close, so that an event sent while quitting would be counted too.
    EXPECT_TRUE(client.All("prepare-error").empty());
    EXPECT_TRUE(client.All("play").empty());
}

}  // namespace
}  // namespace tovrel::app
