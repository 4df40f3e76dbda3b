// The whole back end as another process sees it, through tovrel-bridge.

#include <fcntl.h>

#include <gmock/gmock.h>

#include <fmt/core.h>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/app/BridgeClient.h"
#include "support/peers/Keyring.h"
#include "support/peers/Nginx.h"

namespace tovrel::app {
namespace {

// Gives "width,height" and a newline for each video stream; audio streams are left out. The input
// may be whatever ffprobe opens, so the same check serves thumbnails and playing URLs.
std::string PictureSize(const std::string& input) {
    return Output({{"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=width,height", "-of",
                    "csv=p=0", input}});
}

TEST(Backend, BrowsesSearchesPlaysDownloadsAndMoves) {
    const TempFolder folder;
    const std::string top = MakeVideo(folder / "media/top.mp4");
    const std::string deep = MakeVideo(folder / "media/a/b/deep.mkv");
    BridgeClient client(folder / "data");

    client.Send("local", {{"path", folder / "media"}});
    // The thumbnail has a size of its own, 192 by 108, in the film's 16:9 shape (160 by 90), so
    // the two can't be mistaken for each other.
    EXPECT_EQ(PictureSize(client.Await("thumbnail", {{"path", top}})["image"].Text()), "192,108\n");
    // The data folder is open to its owner alone.
    EXPECT_EQ(Must(Stat(folder / "data/Tovrel")).permissions, 0700u);

    client.Send("search", {{"text", "DEEP"}, {"recursive", true}, {"query", 1}});
    // The upper-case text finds "deep.mkv" two folders down. Waiting for `searching` to be false
    // skips listings sent while the search is still under way.
    EXPECT_EQ(client.Await("listing", {{"query", 1}, {"searching", false}})["entries"].Elements().at(0)["path"], deep);
    client.Send("play", {{"path", deep}});
    EXPECT_EQ(PictureSize(client.Await("play")["url"].Text()), "160,90\n");

    client.Send("download", {{"path", deep}, {"destination", folder / "copy.mkv"}});
    // The download must be over before the move is sent, since the move takes its source away.
    client.Await("status", {{"text", "Downloaded deep.mkv"}});
    // The destination is relative to the file's own folder: from media/a/b, "../moved.mkv" becomes
    // media/a/moved.mkv.
    client.Send("move", {{"path", deep}, {"destination", "../moved.mkv"}});
    client.Await("status", {{"text", "Moved deep.mkv"}});
    EXPECT_TRUE(folder.Read("copy.mkv") == folder.Read("media/a/moved.mkv"));

    // Errors are counted after the process has ended, when no more can arrive.
    Must(client.Quit());
    EXPECT_EQ(client.All("error"), std::vector<json::Value>());
}

TEST(Backend, SavesAWholeVideoFromAServerWhileItPlays) {
    const TempFolder folder;
    const std::string film = Must(ReadFile(MakeVideo(folder / "site/film.mkv", {.seconds = 5})));
    const Nginx nginx(folder / "site");
    BridgeClient client(folder / "home");

    client.Send("local", {{"path", nginx.Url("/film.mkv")}});
    const json::Value play = client.Await("play", {{"online", true}});
    client.Send("buffer-mode", {{"mode", 2}, {"session", play["session"]}, {"query", 1}});
    const std::string saved = folder / "home/Downloads/Tovrel/film.mkv";
    client.Await("full-download", {{"state", "saved"}, {"query", 1}, {"path", saved}});
    EXPECT_TRUE(Must(ReadFile(saved)) == film);
    // The playing URL still works after the save has finished.
    EXPECT_EQ(PictureSize(play["url"].Text()), "160,90\n");

    Must(client.Quit());
    EXPECT_EQ(client.All("error"), std::vector<json::Value>());
}

TEST(Backend, SaysSoWhenAFullDownloadFindsTheDiskFullAndPlaysOn) {
    const TempFolder folder;
    // Larger pictures than the default make sure that the film outgrows the 16 KiB volume below.
    const std::string film = Must(ReadFile(MakeVideo(folder / "site/film.mkv", {.seconds = 5, .size = "640x360"})));
    const Nginx nginx(folder / "site");
    const std::string downloads = folder / "home/Downloads";
    // The folder must exist beforehand, as the script mounts a volume on it.
    Must(MakeFolders(downloads));
    // The bridge sees a Downloads folder with room for a fraction of the film.
    BridgeClient client(folder / "home", {"unshare", "-rm", "sh", "-ec",
                                          "mount -t tmpfs -o size=16k tmpfs \"$0\"; exec \"$@\"", downloads});

    client.Send("local", {{"path", nginx.Url("/film.mkv")}});
    const json::Value play = client.Await("play", {{"online", true}});
    client.Send("buffer-mode", {{"mode", 2}, {"session", play["session"]}, {"query", 1}});
    // Only the beginning and the cause are checked, leaving room for details between them.
    const std::string text = client.Await("full-download", {{"state", "failed"}, {"query", 1}})["text"].Text();
    EXPECT_THAT(text, testing::StartsWith("Could not save the video: "));
    EXPECT_THAT(text, testing::HasSubstr("No space left on device"));
    // A failed save doesn't harm playback: the whole film still comes through the URL, though the
    // disk could hold only a fraction of it.
    EXPECT_TRUE(Output({{"curl", "-sf", play["url"].Text()}}) == film);
    Must(client.Quit());
}

TEST(Backend, SaysWhatCouldNotBeSavedOnAFullDiskAndWhy) {
    const TempFolder folder;
    const std::string film = MakeVideo(folder / "film.mkv");
    const std::string full = folder / "full";
    Must(MakeFolders(full));
    // The film's folder, and the one for presets, are on a volume that the film and a filler fill to the last byte.
    BridgeClient client(folder / "home", {"unshare", "-rm", "sh", "-ec",
                                          "mount -t tmpfs -o size=1m tmpfs \"$0\"; cp \"$1\" \"$0\"; "
                                          "cat /dev/zero >\"$0/filler\" 2>/dev/null || true; shift; exec \"$@\"",
                                          full, film});

    client.Send("equalizer-save", {{"path", full + "/preset.tovrel-eq"}});
    EXPECT_EQ(client.Await("error")["text"], "save " + full + "/preset.tovrel-eq: No space left on device");

    client.Send("previews", {{"enabled", false}});
    client.Send("local", {{"path", full}});
    client.Await("listing");
    client.Send("play", {{"path", full + "/film.mkv"}});
    const std::string session = client.Await("play")["session"].Text();
    client.Send("record-start",
                {{"query", 1}, {"session", session}, {"position", 0.5}, {"duration", 3}, {"format", "mp4"}});
    // Recording starts even on the full volume. The failure comes after the stop, when the clip
    // from 0.5 s to 2.5 s is to be written.
    client.Await("recording", {{"query", 1}, {"state", "started"}});
    client.Send("record-stop", {{"query", 1}, {"session", session}, {"position", 2.5}});
    EXPECT_EQ(client.Await("recording", {{"query", 1}, {"state", "failed"}})["text"],
              "Could not save the recording: No space left on device");
    Must(client.Quit());
}

// A Tovrel killed while it saves leaves its temporaries; the next start removes them, and only them.
TEST(Backend, RemovesAtStartWhatAKilledTovrelLeftHalfWritten) {
    const TempFolder folder;
    const std::string home = folder / "home";
    // A clip of nearly 60 s at 25 pictures a second, about 1,500 of them, takes long enough to
    // save that the kill lands in the middle.
    const std::string film = MakeVideo(folder / "films/film.mkv", {.seconds = 60, .size = "1280x720", .rate = 25});
    // Clips are written beside the film under a hidden name until they are complete, so the film's
    // folder is where to look.
    const auto temporaryClips = [&] {
        std::vector<std::string> found;
        for (const std::string& name : folder.Names("films")) {
            if (name.starts_with(".tovrel-recording-")) {
                found.push_back(name);
            }
        }
        return found;
    };
    {
        BridgeClient client(home);
        client.Send("previews", {{"enabled", false}});
        client.Send("local", {{"path", folder / "films"}});
        client.Await("listing");
        client.Send("play", {{"path", film}});
        const std::string session = client.Await("play", {{"path", film}})["session"].Text();
        client.Send("record-start",
                    {{"query", 1}, {"session", session}, {"position", 0}, {"duration", 60}, {"format", "mp4"}});
        client.Await("recording", {{"query", 1}, {"state", "started"}});
        client.Send("record-stop", {{"query", 1}, {"session", session}, {"position", 59}});
        client.Await("recording", {{"query", 1}, {"state", "saving"}});
        // FFmpeg writes once the clip is noted as under way; a kill before that would leave a clip that no note names.
        ASSERT_TRUE(Eventually([&] {
            const auto clips = temporaryClips();
            if (clips.size() != 1) {
                return false;
            }
            // The file may vanish between the listing and this call, so a failed Stat just means
            // another try.
            const auto clip = Stat(folder / ("films/" + clips.front()));
            return clip && clip->size > 0;
        }));
        client.Kill();
        // Shows that the kill did leave a clip; otherwise its absence after the next start would
        // prove nothing.
        ASSERT_EQ(temporaryClips().size(), 1u);
        // The clip's FFmpeg holds its lock until it has been ended with the app, which takes a moment.
        const std::string clip = folder / ("films/" + temporaryClips().front());
        ASSERT_TRUE(Eventually([&] {
            // Taking the lock shows that no other process holds it. `held` ends with each try, so
            // that the test doesn't itself keep the clip locked when the app starts again.
            const auto held = OpenFile::Open(clip, O_RDONLY | O_NOFOLLOW);
            return held && held->TryLock();
        }));
    }

    const std::string downloads = home + "/Downloads/Tovrel";
    const std::string mine = folder.Write("films/notes.txt", "mine");
    // One leftover for each kind of temporary, in the folder where it is written. Their names
    // carry ten hexadecimal digits, which "notours" below does not.
    folder.Write("home/.tovrel-0123456789", "{");
    folder.Write("home/.tovrel-eq-0123456789", "cut");
    folder.Write("home/Downloads/Tovrel/.tovrel-download-0123456789.part", "cut");
    folder.Write("home/Pictures/Tovrel/.tovrel-screenshot-0123456789.png", "cut");
    // What is not ours, and what a Tovrel that still runs writes, stay.
    folder.Write("home/.tovrel-eq-notours", "");
    folder.Write("home/Downloads/Tovrel/.tovrel-download-notours.part", "");
    // The name fits the pattern, but it is a link to the user's notes: neither the link nor the
    // file it leads to may be removed.
    ASSERT_EQ(::symlink(mine.c_str(), (downloads + "/.tovrel-download-abcdefabcd.part").c_str()), 0);
    // Stays open until the test ends, standing for the download of another Tovrel that still runs.
    const OpenFile running = Must(OpenFile::CreateUnique(downloads, ".tovrel-download-", ".part"));

    BridgeClient client(home);
    client.Send("ready");
    // The checks follow at once, so the removal must be over by the time this message comes.
    client.Await("playlist-history");
    EXPECT_EQ(temporaryClips(), std::vector<std::string>());
    EXPECT_EQ(folder.Read("films/notes.txt"), "mine");
    EXPECT_EQ(folder.Names("home/Pictures/Tovrel"), std::vector<std::string>());
    // The name of the running download is known only at run time, so the expected names are sorted
    // to match the order in which the folder's names are given.
    std::vector<std::string> kept{".tovrel-download-abcdefabcd.part", path::Base(running.path()),
                                  ".tovrel-download-notours.part"};
    std::ranges::sort(kept);
    EXPECT_EQ(folder.Names("home/Downloads/Tovrel"), kept);
    for (const std::string& name : folder.Names("home")) {
        // Looks only for the planted names, which go on with "0123456789"; other hidden files of
        // the app may be there.
        EXPECT_FALSE(name.starts_with(".tovrel-0") || name.starts_with(".tovrel-eq-0")) << name;
    }
    EXPECT_EQ(folder.Read("home/.tovrel-eq-notours"), "");
    Must(client.Quit());
}

TEST(Backend, TakesOverFormerSettingsAndKeepsTheLastPreference) {
    const Keyring keyring;
    const TempFolder home;
    home.Write(".olvane.json", R"({"protocol":"ftp","host":"nas","password":"s3cret","remember":true})");
    {
        BridgeClient client(home.path());
        client.Send("ready");
        client.Await("profile");
        // The former file held the password in plain text; the new settings file must not.
        EXPECT_FALSE(Contains(home.Read(".tovrel.json"), "s3cret"));
        // Sent without waiting, and followed at once by the quit: the last value must be on disk
        // when the process ends. Were the middle one to win, the next start would report false.
        for (const bool enabled : {true, false, true}) {
            client.Send("show-statistics", {{"enabled", enabled}});
        }
        Must(client.Quit());
    }
    BridgeClient client(home.path());
    client.Send("ready");
    client.Await("preferences", {{"show_statistics", true}, {"download_directory", home / "Downloads/Tovrel"}});
    // The former profile names no port, so the standard one for FTP is filled in.
    EXPECT_EQ(client.Await("profile")["config"]["port"], 21);
    Must(client.Quit());
}

TEST(Backend, QuitsInTheMiddleOfItsWorkAndLeavesNoChild) {
    const TempFolder folder;
    // Encoded once and written 60 times, which gives the search and the thumbnails plenty to do at
    // little cost.
    const std::string video = Must(ReadFile(MakeVideo(folder / "film.mp4", {.seconds = 5})));
    for (int number = 0; number < 60; ++number) {
        folder.Write(fmt::format("media/{}/film.mp4", number), video);
    }
    // While opening, while searching, and while FFmpeg makes thumbnails.
    for (int stage = 0; stage < 3; ++stage) {
        // Each stage gets a data folder of its own, so that none finds thumbnails kept by an
        // earlier one.
        BridgeClient client(folder / std::to_string(stage));
        client.Send("local", {{"path", folder / "media"}});
        if (stage > 0) {
            client.Await("listing");
            client.Send("search", {{"text", "film"}, {"recursive", true}});
        }
        if (stage > 1) {
            // One thumbnail has come and up to 59 are still to be made, so the quit meets FFmpeg
            // at work.
            client.Await("thumbnail");
        }
        EXPECT_EQ(ErrorText(client.Quit()), "(no error)") << stage;
    }
}

TEST(Backend, QuitsAtOnceWhileAServerNameWaitsForItsLookup) {
    REQUIRE_LAN();
    const TempFolder folder;
    // Name servers on the LAN that are not there: a lookup waits for them for most of a minute.
    const std::string resolver = folder.Write("resolv.conf",
                                              "nameserver 192.168.77.9\nnameserver 192.168.77.10\n"
                                              "nameserver 192.168.77.11\noptions timeout:30 attempts:5\n");
    for (const char* protocol : {"ftp", "sftp"}) {
        // The resolver file is mounted over /etc/resolv.conf in the bridge's own mount namespace;
        // the system's file stays as it is.
        BridgeClient client(folder / protocol, {"unshare", "-rm", "sh", "-ec",
                                                "mount --bind \"$0\" /etc/resolv.conf; exec \"$@\"", resolver});
        const json::Object profile = {
            {"protocol", protocol}, {"host", "nas.unanswered.test"}, {"user", "tester"}, {"password", "secret"}};
        client.Send("connect", {{"config", profile}});
        // Without this wait the quit could come before the connection is tried, and the test would
        // pass without any lookup.
        client.Await("status", {{"text", "Connecting to nas.unanswered.test…"}});
        const TimePoint quitting = Clock::now();
        EXPECT_EQ(ErrorText(client.Quit()), "(no error)") << protocol;
        // Under a sanitizer the exit alone may take a second.
        EXPECT_LT(Clock::now() - quitting, 10s) << protocol;
    }
}

TEST(Backend, SaysThatAServerNameGotNoAnswer) {
    REQUIRE_LAN();
    const TempFolder folder;
    const std::string resolver =
        folder.Write("resolv.conf", "nameserver 192.168.77.9\noptions timeout:30 attempts:5\n");
    BridgeClient client(folder / "data",
                        {"unshare", "-rm", "sh", "-ec", "mount --bind \"$0\" /etc/resolv.conf; exec \"$@\"", resolver});
    const json::Object profile = {
        {"protocol", "sftp"}, {"host", "nas.unanswered.test"}, {"user", "tester"}, {"password", "secret"}};
    client.Send("connect", {{"config", profile}});
    // A lookup without an answer is reported in the words of a connection that timed out. The name
    // ends in .test, which is reserved for testing, so no real server can answer to it.
    EXPECT_EQ(client.Await("error")["text"], "SSH connection timed out");
    Must(client.Quit());
}

}  // namespace
}  // namespace tovrel::app
