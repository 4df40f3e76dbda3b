/*
 * Opens a film from SFTP, FTP, File Browser and HTTP servers and plays it, going from a connect or
 * local message through the listing to the URL in the play event. Each test starts a server over
 * the fixture's root folder and an app over its home folder, then sends messages and awaits the
 * events that answer them. Three tests also read .tovrel.json back to see that no password was
 * written there.
 */
#include <csignal>

#include "base/Number.h"
#include "base/Text.h"
#include "http/Client.h"
#include "remote/Config.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/app/TestApp.h"
#include "support/peers/FileBrowserServer.h"
#include "support/peers/FileServer.h"
#include "support/peers/Keyring.h"
#include "support/peers/Nginx.h"

namespace tovrel::app {
namespace {

class ServerOpenerTest : public testing::Test {
protected:
    /// Asks for the file as a player does after a seek, and then from its start.
    void ExpectPlays(TestApp& app) const {
        const auto url = Must(http::Url::Parse(app.Await("play")["url"].Text()));
        // With 3 MiB the first request is "bytes=1572864-" and must give the second half; the next
        // one starts at 0 and must give the whole film.
        for (const std::size_t offset : {film.size() / 2, std::size_t{0}}) {
            const http::Request request{.url = url, .headers = {{"Range", "bytes=" + std::to_string(offset) + "-"}}};
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of bytes on a
            // mismatch.
            EXPECT_TRUE(Must(Must(http::Client().Send({}, request)).ReadAll(film.size())) == film.substr(offset));
        }
    }

    void ExpectListsAndPlays(TestApp& app) const {
        app.Send("play", {{"path", app.Await("listing")["entries"].Elements().at(0)["path"]}});
        ExpectPlays(app);
    }

    const std::string film = PatternBytes(3 * kMiB);
    TempFolder home;
    TempFolder root;
    // Declared after film and root, as its initializer uses both.
    const std::string file = root.Write("a.mkv", film);
};

TEST_F(ServerOpenerTest, AsksBeforeTrustingAnSshHost) {
    const FileServer server(FileServer::Kind::OpenSsh, root.path());
    TestApp app(home.path());
    remote::Config profile{"", "", "sftp", "127.0.0.1", server.port(), "tester", "secret", root.path()};
    app.Send("connect", {{"config", profile}});
    // The first attempt carries no fingerprint, so it ends in a question that hands the profile
    // back, and not in an error.
    app.Await("trust", {{"fingerprint", server.Fingerprint()}, {"config", profile}});
    EXPECT_TRUE(app.All("error").empty());

    // Agreeing means sending the same profile again with the fingerprint in it.
    profile.trust = server.Fingerprint();
    app.Send("connect", {{"config", profile}});
    app.Await("connected", {{"label", "SFTP · 127.0.0.1"}, {"readonly", false}});
    ExpectListsAndPlays(app);
    EXPECT_FALSE(Contains(home.Read(".tovrel.json"), "secret") || Contains(home.Read(".tovrel.json"), "SHA256"));
}

TEST_F(ServerOpenerTest, ConnectsToASavedServerWithItsRememberedPassword) {
    const Keyring keyring;
    const FileServer server(FileServer::Kind::Pyftpdlib, root.path());
    TestApp app(home.path());
    app.Send("connect",
             {{"config", remote::Config{"", "", "ftp", "127.0.0.1", server.port(), "tester", "secret", "", true}}});
    // The saved profile comes without the password, so connecting with it further down works only
    // if the password is fetched from the keyring.
    const json::Value saved = app.Await("hosts")["hosts"].Elements().at(0);
    ExpectListsAndPlays(app);
    EXPECT_FALSE(Contains(json::Encode(saved) + home.Read(".tovrel.json"), "secret"));

    // Awaited before connecting again, so that the event after it is that of the second
    // connection.
    app.Await("connected");
    app.Send("connect", {{"config", saved}});
    app.Await("connected", {{"label", "FTP · 127.0.0.1"}});
}

TEST_F(ServerOpenerTest, OpensFileBrowserFromTheAddressOfAPage) {
    FileBrowserServer server(root.path());
    // Without the right to rename, the connection has to be reported as read-only.
    server.mayRename = false;
    TestApp app(home.path());
    // The source is a page below the server's base, yet the label has to end with the base, "/fb".
    // The password is left out at first, to see the login fail.
    remote::Config profile{.source = server.Url() + "files/", .protocol = "filebrowser", .user = "tester"};
    app.Send("connect", {{"config", profile}});
    app.Await("status", {{"text", "Connection failed"}});

    profile.password = "secret";
    app.Send("connect", {{"config", profile}});
    EXPECT_TRUE(app.Await("connected", {{"readonly", true}})["label"].Text().ends_with("/fb"));
    ExpectListsAndPlays(app);
}

TEST_F(ServerOpenerTest, AsksForAnHttpLoginAndPlaysFromTheCacheAfterARestart) {
    Nginx nginx(root.path());
    const std::string url = ReplaceAll(nginx.Url("/auth/a.mkv"), "//", "//tester:secret@");
    {
        TestApp app(home.path());
        app.Send("local", {{"path", nginx.Url("/auth/a.mkv")}});
        EXPECT_EQ(app.Await("http-auth")["config"]["source"], nginx.Url("/auth/a.mkv"));
        app.Send("local", {{"path", url}});
        ExpectPlays(app);
        EXPECT_FALSE(Contains(home.Read(".tovrel.json"), "secret"));
    }
    TestApp restarted(home.path());
    restarted.Send("local", {{"path", url}});
    restarted.Await("connected", {{"readonly", true}});
    // Stopped only after the restarted app has connected. The bytes then have to come from what
    // the first run kept, and that run had read the film from its start to its end.
    nginx.Stop();
    ExpectPlays(restarted);
}

TEST_F(ServerOpenerTest, ASupersededOpenReportsNothing) {
    Nginx nginx(root.path());
    // A stopped process keeps its listening socket but answers nothing, so the open neither
    // succeeds nor fails while the test goes on.
    nginx.peer().Signal(SIGSTOP);
    TestApp app(home.path());
    app.Send("local", {{"path", nginx.Url("/a.mkv")}});
    // Shows that the first open is under way; without this wait the second might overtake it
    // before it began.
    app.Await("status");
    app.Send("local", {{"path", root.path()}});
    app.Await("listing");
    app.app().Close();
    // The one connection is that of the local folder. Counting after Close catches anything the
    // first open might have reported late.
    EXPECT_EQ(app.All("connected").size(), 1U);
    EXPECT_TRUE(app.All("error").empty() && app.All("hosts").empty());
}

}  // namespace
}  // namespace tovrel::app
