/*
 * Checks how saved sources are titled and reconnected, then drives the app's source dialogs by
 * keyboard and mouse against a file server, a web server and torrent seeders. The fixture makes
 * one film and launches the app with nothing to play. Its helpers recognise a sheet by the size of
 * the active window and type into it, and the tests judge the outcome by the window title, the
 * picture or the restart count.
 */
#include <fmt/core.h>

#include "Desktop.h"
#include "base/Text.h"
#include "native/sources/Profile.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/FileServer.h"
#include "support/peers/Nginx.h"
#include "support/peers/Seeder.h"

namespace tovrel::native {
namespace {

TEST(SavedSource, HasATitleAndAsksOnlyForAMissingLogin) {
    const struct {
        Profile profile;
        const char* title;
        Reconnection reconnection;
    } cases[] = {
        {{{"protocol", "sftp"}, {"user", "me"}, {"host", "nas"}, {"remember", true}},
         "SFTP · me@nas",
         Reconnection::AtOnce},
        {{{"protocol", "filebrowser"}, {"user", "me"}, {"label", "nas/fb"}},
         "File Browser · me@nas/fb",
         Reconnection::AskForServerLogin},
        {{{"protocol", "https"}, {"host", "h"}}, "HTTPS · Video URL · h", Reconnection::AtOnce},
        {{{"protocol", "http"}, {"host", "h"}, {"label", "a"}, {"user", "me"}},
         "HTTP · a · h",
         Reconnection::AskForUrlLogin},
        {{{"protocol", "torrent"}}, "Torrent", Reconnection::AtOnce},
    };
    // The sftp profile names a user too, but its remember flag lets it reconnect at once. Without
    // that flag a user means asking for the login, in the form that suits a server or a URL.
    for (const auto& [profile, title, reconnection] : cases) {
        EXPECT_EQ(savedSourceTitle(profile).toStdString(), title);
        EXPECT_EQ(reconnectionOf(profile), reconnection) << title;
    }
}

class SourceDialogs : public testing::Test {
protected:
    static constexpr int kServerSheet = 488;
    static constexpr int kUrlSheet = 508;

    void SetUp() override {
        ASSERT_TRUE(Eventually([&] { return desktop.title() == "Tovrel"; })) << app.Log();
    }

    /// Sheets are told apart by their widths.
    bool sheetIsUp(int width) const { return desktop.size().starts_with(fmt::format("{}x", width)); }
    void awaitSheet(int width) const {
        if (!Eventually([&] { return sheetIsUp(width); })) {
            Abort("no such sheet; the active window is " + desktop.size());
        }
    }

    // Tabs in the text move on to the next field, so the parts must come in the order of the
    // sheet's inputs.
    void submit(const std::string& fields) const {
        desktop.xdotool({"type", fields});
        desktop.xdotool({"key", "Return"});
    }

    // The order matters: the film is made in its folder before the app starts, and destruction
    // runs backwards, from the app to the folder.
    TempFolder films;
    const std::string film = MakeVideo(films / "film.mkv", {.seconds = 60});
    const Desktop desktop;
    Peer app = desktop.launch({});
};

TEST_F(SourceDialogs, PlayFromAnSshServerOnceItIsTrusted) {
    const FileServer server(FileServer::Kind::OpenSsh, films.path());
    desktop.xdotool({"key", "ctrl+k"});
    awaitSheet(kServerSheet);
    submit(fmt::format("127.0.0.1\t{}\ttester\tsecret\t{}", server.port(), films.path()));
    constexpr int kTrustSheet = 420;
    awaitSheet(kTrustSheet);
    desktop.xdotool({"key", "Return"});

    constexpr int kFirstRowY = 160;
    // The row may not be there until the listing has arrived, so each try clicks again.
    EXPECT_TRUE(Eventually([&] {
        desktop.click(150, kFirstRowY, 2);
        return desktop.title() == "Tovrel — film.mkv";
    })) << app.Log();
    // The password typed into the sheet must not reach the log.
    EXPECT_FALSE(Contains(app.Log(), "secret"));
}

TEST_F(SourceDialogs, AskForTheLoginOfAUrlAndPlayIt) {
    const Nginx nginx(films.path());
    desktop.xdotool({"key", "ctrl+l"});
    awaitSheet(kUrlSheet);
    // Both sheets are 508 wide, so the whole size is kept to tell the second from the first. The
    // width check then keeps the main window from passing as the second sheet.
    const std::string first = desktop.size();
    submit(nginx.Url("/auth/film.mkv"));
    // The second sheet has the shorter explanation.
    ASSERT_TRUE(Eventually([&] { return desktop.size() != first && sheetIsUp(kUrlSheet); })) << app.Log();
    submit("tester\tsecret");
    EXPECT_TRUE(Eventually([&] { return desktop.title() == "Tovrel — film.mkv"; })) << app.Log();
}

class TorrentDialog : public SourceDialogs {
protected:
    void SetUp() override {
        REQUIRE_LAN();
        SourceDialogs::SetUp();
    }

    void open(const Seeder& seeder) const {
        // Any change of the active window's size counts as the sheet, whatever its width, so the
        // size must be steady when this is called.
        const std::string window = desktop.size();
        desktop.xdotool({"key", "ctrl+t"});
        if (!Eventually([&] { return desktop.size() != window; })) {
            Abort("no torrent sheet");
        }
        submit(seeder.Magnet());
    }

    // Returns a result instead of asserting, so that the caller chooses between EXPECT and ASSERT
    // and a failure still shows the title and the log.
    testing::AssertionResult playFirstRow() const {
        constexpr int kFirstRowY = 160;
        if (!Eventually([&] {
                desktop.click(150, kFirstRowY, 2);
                return desktop.title() == "Tovrel — film.mkv";
            })) {
            return testing::AssertionFailure() << "the title is " << desktop.title() << "\n" << app.Log();
        }
        return testing::AssertionSuccess();
    }
};

TEST_F(TorrentDialog, OpenATorrentFromItsSheetAndPlayIt) {
    const Seeder seeder(films.path());
    open(seeder);
    EXPECT_TRUE(playFirstRow());
    // Waiting for the first restart before the key press lets the second one be put down to the
    // seek.
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    desktop.xdotool({"key", "Right"});
    EXPECT_TRUE(Eventually([&] { return restarts(app) == 2; })) << app.Log();
}

TEST_F(TorrentDialog, ShowTheWelcomeAgainWhenAnotherSourceEndsAPreparation) {
    // Slow enough that the video is still being prepared when the next torrent opens.
    const Seeder slow(films.path(), {.uploadLimit = 16 * 1024});
    // The piece size is part of what a torrent's info hash covers, so setting it can give the same
    // folder a second identity.
    const Seeder other(films.path(), {.pieceSize = 128 * 1024});
    open(slow);
    std::string welcome;
    // Takes a new picture until one stays unchanged for a second, so that a window still being
    // drawn does not become the reference.
    ASSERT_TRUE(Eventually([&] {
        welcome = desktop.picture();
        return !Eventually([&] { return desktop.picture() != welcome; }, 1s);
    }));
    ASSERT_TRUE(playFirstRow());
    // Without this step the later match with the welcome could pass before the preparation had
    // changed the window at all.
    EXPECT_TRUE(Eventually([&] { return desktop.picture() != welcome; }));
    open(other);
    EXPECT_TRUE(Eventually([&] { return desktop.title() == "Tovrel" && desktop.picture() == welcome; })) << app.Log();
    EXPECT_EQ(restarts(app), 0);
}

}  // namespace
}  // namespace tovrel::native
