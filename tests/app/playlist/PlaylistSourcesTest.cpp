#include "PlaylistFixture.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "http/Client.h"
#include "remote/Config.h"
#include "support/Media.h"
#include "support/peers/FileBrowserServer.h"
#include "support/peers/FileServer.h"
#include "support/peers/Keyring.h"
#include "support/peers/Nginx.h"
#include "support/peers/Seeder.h"

namespace tovrel::app {
namespace {

/// One playlist with an item of each kind of source, every one played from the store as a player would.
class PlaylistSourcesTest : public PlaylistFixture {
protected:
    struct Item {
        std::string name;
        /// From the file's tags, or empty.
        std::string title;
        std::string detail;
        bool video = true;
    };

    /// Each server serves a folder of its own, so that every item is known by its name.
    std::string Folder(const std::string& name) const {
        Must(MakeFolders(media / name));
        return media / name;
    }

    /// A video with that title in its tags, if any, which is expected to play at its place in the playlist.
    void MakeItemVideo(const std::string& folder, const std::string& name, const std::string& title) {
        const std::string plain = MakeVideo(home / ("plain-" + name));
        FFmpeg({"-i", plain, "-c", "copy", "-metadata", "title=" + title, folder + "/" + name});
        contents[name] = Must(ReadFile(folder + "/" + name));
        items.push_back({name, title, "VIDEO: h264"});
    }

    void SaveAndRestart() {
        app->Send("playlist-save", {{"path", media / "list.m3u8"}});
        app->Await("playlist-saved");
        ExpectPlayedOnceEach();
        Restart();
        app->Send("local", {{"path", media / "list.m3u8"}});
        app->Await("playlist-opened");
        EXPECT_EQ(Column("title"), Titles());
    }

    /// Connects, with the password to be remembered, and adds the listed file from the browser.
    void AddFromServer(remote::Config profile, const std::string& name) {
        profile.remember = true;
        app->Send("connect", {{"config", profile}});
        json::Value listing;
        std::string path;
        while (path.empty()) {
            listing = app->Await("listing");
            for (const json::Value& entry : listing["entries"].Elements()) {
                if (entry["name"] == name) {
                    path = entry["path"].Text();
                }
            }
        }
        app->Send("playlist-browser-add", {{"paths", Texts{path}}, {"index", 9999}, {"query", listing["generation"]}});
    }

    /// Plays the items in turn: each ending moves on once, however often it is reported.
    void PlayThrough() {
        for (std::size_t index = 0; index < items.size(); ++index) {
            const std::string id = std::to_string(index + 1);
            const json::Value play = app->Await("play", {{"playlist_id", id}});
            EXPECT_EQ(play["name"], items[index].name);
            ExpectServes(play["url"].Text(), items[index].name);
            for (int report = 0; report < 3; ++report) {
                app->Send("playlist-next", {{"direction", 1}, {"session", play["session"]}});
            }
        }
    }

    /// Once the work has ended, nothing has played twice and nothing has failed.
    void ExpectPlayedOnceEach() {
        app->app().Close();
        EXPECT_EQ(app->All("play").size(), items.size());
        for (const json::Value& error : app->All("error")) {
            ADD_FAILURE() << json::Encode(error);
        }
    }

    void ExpectServes(const std::string& url, const std::string& name) const {
        const std::string& bytes = contents.at(name);
        const http::Request request{.url = Must(http::Url::Parse(url))};
        EXPECT_TRUE(Must(Must(http::Client().Send({}, request)).ReadAll(bytes.size() + 1)) == bytes) << name;
    }

    /// Inspection has titled and described every item again, and made a thumbnail for each video.
    void ExpectInspected() const {
        for (std::size_t index = 0; index < items.size(); ++index) {
            const std::string id = std::to_string(index + 1);
            const json::Value described = AwaitItem(id, "detail");
            EXPECT_TRUE(Contains(described["detail"].Text(), items[index].detail)) << items[index].name;
            EXPECT_EQ(described["title"], items[index].title);
            if (items[index].video) {
                EXPECT_GT(Must(Stat(AwaitItem(id, "thumbnail")["thumbnail"].Text())).size, 0);
            }
        }
    }

    /// The `connected` events from that one on, as "label" or "label (read-only)".
    Texts Connected(std::size_t first) const {
        Texts labels;
        const std::vector<json::Value> events = app->All("connected");
        for (std::size_t index = first; index < events.size(); ++index) {
            labels.push_back(events[index]["label"].Text() +
                             (events[index]["readonly"].IsTrue() ? " (read-only)" : ""));
        }
        return labels;
    }

    Texts Titles() const {
        Texts titles;
        for (const Item& item : items) {
            titles.push_back(item.title);
        }
        return titles;
    }

    const Keyring keyring;
    std::vector<Item> items;
    std::map<std::string, std::string> contents;
};

TEST_F(PlaylistSourcesTest, PlaysEverySourceThroughAndAgainFromTheSavedFileAfterARestart) {
    MakeItemVideo(Folder("local"), "local.mkv", "Local Film");
    MakeAudio(Folder("web") + "/web.flac");
    FFmpeg({"-i", media / "web/web.flac", "-metadata", "title=Web Song", media / "web/song.flac"});
    contents["song.flac"] = Must(ReadFile(media / "web/song.flac"));
    items.push_back({"song.flac", "Web Song", "AUDIO: flac", false});
    MakeItemVideo(Folder("ssh"), "ssh.mkv", "");
    MakeItemVideo(Folder("ftp"), "ftp.mkv", "");
    MakeItemVideo(Folder("fb"), "fb.mkv", "");

    const Nginx web(media / "web");
    const FileServer ssh(FileServer::Kind::OpenSsh, media / "ssh");
    const FileServer ftp(FileServer::Kind::Pyftpdlib, media / "ftp");
    FileBrowserServer fileBrowser(media / "fb");

    Add({media / "local/local.mkv", web.Url("/song.flac")});
    AddFromServer({.protocol = "sftp",
                   .host = "127.0.0.1",
                   .port = ssh.port(),
                   .user = "tester",
                   .password = "secret",
                   .path = ssh.folder(),
                   .trust = ssh.Fingerprint()},
                  "ssh.mkv");
    AddFromServer({.protocol = "ftp", .host = "127.0.0.1", .port = ftp.port(), .user = "tester", .password = "secret"},
                  "ftp.mkv");
    AddFromServer({.source = fileBrowser.Url(), .protocol = "filebrowser", .user = "tester", .password = "secret"},
                  "fb.mkv");
    ASSERT_EQ(Column("name"), (Texts{"local.mkv", "song.flac", "ssh.mkv", "ftp.mkv", "fb.mkv"}));
    ExpectInspected();

    Play("1");
    PlayThrough();
    app->Send("playlist-save", {{"path", media / "list.m3u8"}});
    app->Await("playlist-saved");
    const std::string saved = media.Read("list.m3u8");
    EXPECT_FALSE(Contains(saved, "secret")) << saved;
    ExpectPlayedOnceEach();

    // Another player takes the entries that it understands and passes over the others.
    std::string played;
    const auto keep = [&](std::string_view bytes) {
        played += bytes;
        return Result<void>();
    };
    const auto discard = [](std::string_view) { return Result<void>(); };
    const Command mpv{.arguments = {"mpv", "--no-config", "--vo=null", "--ao=null", "--ytdl=no", "--end=0.5",
                                    "--term-playing-msg=PLAYING ${path}", media / "list.m3u8"},
                      .environment = {{"no_proxy", "127.0.0.1"}}};
    (void)RunCommand({}, mpv, keep, discard);
    EXPECT_TRUE(Contains(played, "PLAYING " + media / "local/local.mkv")) << played;
    EXPECT_TRUE(Contains(played, "PLAYING " + web.Url("/song.flac"))) << played;

    // The servers were connected to for adding their items, and each item says where it plays from as they did.
    const Texts playedFrom = Connected(3);
    EXPECT_EQ(playedFrom, (Texts{"On this Mac", "Playlist (read-only)", "Playlist", "Playlist", Connected(2).at(0)}));
    EXPECT_TRUE(playedFrom.back().starts_with("File Browser · ")) << playedFrom.back();

    Restart();
    app->Send("local", {{"path", media / "list.m3u8"}});
    app->Await("playlist-opened");
    EXPECT_EQ(Column("title"), Titles());
    ExpectInspected();
    PlayThrough();
    ExpectPlayedOnceEach();
    EXPECT_EQ(Connected(0), playedFrom);
}

TEST_F(PlaylistSourcesTest, PlaysATorrentItemAndOpensItsTorrentAgainAfterARestart) {
    REQUIRE_LAN();
    MakeItemVideo(Folder("local"), "local.mkv", "Local Film");
    MakeItemVideo(Folder("swarm"), "clip.mkv", "Swarm Clip");
    const Seeder seeder(media / "swarm");
    Add({media / "local/local.mkv"});
    app->Send("local", {{"path", seeder.TorrentFile()}});
    const json::Value listing = app->Await("listing", {{"path", "/"}});
    app->Send("playlist-browser-add",
              {{"paths", Texts{"/clip.mkv"}}, {"index", 9999}, {"query", listing["generation"]}});
    ExpectInspected();

    Play("1");
    PlayThrough();
    SaveAndRestart();
    ExpectInspected();
    PlayThrough();
    ExpectPlayedOnceEach();
}

}  // namespace
}  // namespace tovrel::app
