/*
 * Runs the app on a desktop and drives it from outside, by keys, clicks, signals and a session
 * bus. A test launches it, waits with Eventually for a title, a window size or a log line, then
 * has it end and checks the exit status through exitOf. The count from restarts(app) serves as the
 * sign of playback: it reaches 1 once a film plays and grows by one with a seek, so later
 * expectations build on earlier steps having finished.
 */
#include <gmock/gmock.h>

#include <csignal>
#include <cstring>

#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/peers/Nginx.h"

namespace tovrel::native {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Polls until the process has ended before it calls Wait, so an app that ignores a request to quit
// ends the run with its log instead of holding it up.
Result<void> exitOf(Peer& app) {
    if (!Eventually([&] { return !app.process().Running(); })) {
        Abort("the app is still running:\n" + app.Log());
    }
    return app.process().Wait();
}

TEST(App, PlaysPausesSeeksAndGoesFullScreenByKeysAndClicks) {
    const TempFolder films;
    const Desktop desktop;
    // Nothing listens at the proxy, so playback works only if the stream does not go there.
    Peer app =
        desktop.launch({MakeVideo(films / "<b>&x.mkv", {.seconds = 120})}, {{"http_proxy", "http://127.0.0.1:9"}});
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    // The angle brackets and the ampersand must reach the title as they are, not as markup or
    // escapes.
    EXPECT_TRUE(Eventually([&] { return desktop.title() == "Tovrel — <b>&x.mkv"; })) << desktop.title();
    // 1180 * 9 / 16 is 663.75, so 664 is the whole-pixel height of a 16:9 window this wide.
    EXPECT_TRUE(Eventually([&] { return desktop.size() == "1180x664"; })) << desktop.size();
    const std::string first = desktop.picture();
    EXPECT_TRUE(Eventually([&] { return desktop.picture() != first; }));

    // Space pauses and Right then seeks while paused: the restart count rises to 2, yet the
    // picture must stand still afterwards.
    desktop.xdotool({"key", "space", "Right"});
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 2; }));
    EXPECT_TRUE(Eventually([&] { return desktop.standsStill(); }));

    // The slider is aimed at 22 pixels above the bottom edge, y = 642, which holds only while the
    // window is 664 high.
    constexpr int kSliderY = 664 - 22;
    desktop.click(400, kSliderY);
    EXPECT_TRUE(Eventually([&] { return restarts(app) == 3; }));

    // A double click on the video itself, well below the title band, goes full screen; Escape then
    // restores the former size.
    desktop.click(600, 150, 2);
    EXPECT_TRUE(Eventually([&] { return desktop.size() == "1600x900"; })) << desktop.size();
    desktop.xdotool({"key", "Escape"});
    EXPECT_TRUE(Eventually([&] { return desktop.size() == "1180x664"; })) << desktop.size();

    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

TEST(App, ReportsADamagedFileAndPlaysTheNextFromTheBrowser) {
    const TempFolder films;
    MakeVideo(films / "good.mkv", {.seconds = 60});
    const Desktop desktop;
    Peer app = desktop.launch({films.Write("damaged.mkv", PatternBytes(5000))});
    // While the sheet is up, the reported size is the sheet's. Only the width is compared, so its
    // height may vary.
    const auto sheetIsUp = [&] { return desktop.size().starts_with("420x"); };
    ASSERT_TRUE(Eventually(sheetIsUp)) << app.Log();
    // Return closes the sheet, and the title read next is the main window's again, still naming
    // the file that failed.
    desktop.xdotool({"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return desktop.title() == "Tovrel — damaged.mkv"; }));

    desktop.xdotool({"key", "ctrl+b"});
    // The folder holds damaged.mkv and good.mkv, so the second row by name is the film that plays.
    constexpr int kSecondRowY = 210;
    desktop.click(150, kSecondRowY, 2);
    EXPECT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    EXPECT_EQ(desktop.title(), "Tovrel — good.mkv");

    desktop.xdotool({"key", "ctrl+w"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

TEST(App, PlaysAFileWhoseNameIsNotUtf8FromTheCommandLine) {
    const TempFolder films;
    const Desktop desktop;
    // The byte E9 followed by a space is not valid UTF-8. The file must be opened by its raw
    // bytes, while the title shows U+FFFD in place of the bad one. The space also ends the hex
    // escape in the literal.
    Peer app = desktop.launch({MakeVideo(films / "caf\xe9 latin1.mkv", {.seconds = 30})});
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    EXPECT_EQ(desktop.title(), "Tovrel — caf\uFFFD latin1.mkv");
    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

// Neither a file that the player cannot read nor one that is no media at all stops the playlist.
TEST(App, PlaysOnPastItemsOfAPlaylistThatCannotBePlayed) {
    const TempFolder films;
    const std::string damaged = films.Write("damaged.mkv", PatternBytes(5000));
    const std::string notes = films.Write("notes.txt", "");
    const std::string good = MakeVideo(films / "good.mkv", {.seconds = 30});
    const Desktop desktop;
    Peer app = desktop.launch({films.Write("list.m3u", damaged + "\n" + notes + "\n" + good + "\n")});
    // The only playable item comes last, so a first restart means that both items before it were
    // passed over.
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    EXPECT_EQ(desktop.title(), "Tovrel — good.mkv");
    EXPECT_THAT(app.Log(), Not(HasSubstr("Playback failed")));
    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

TEST(App, QuitsByItsKeyWhileASheetIsUp) {
    const TempFolder films;
    const Desktop desktop;
    Peer app = desktop.launch({films.Write("damaged.mkv", PatternBytes(5000))});
    ASSERT_TRUE(Eventually([&] { return desktop.size().starts_with("420x"); })) << app.Log();
    // No Return is sent first, so the shortcut has to work while the sheet is still open.
    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

// Over the video, the title band is the window's: a double click there zooms it, and never reaches the video.
TEST(App, ZoomsTheWindowByADoubleClickOnTheTitleBand) {
    const TempFolder films;
    const Desktop desktop;
    Peer app = desktop.launch({MakeVideo(films / "film.mkv", {.seconds = 60})});
    // Playback may start before the window has taken its final size, so both are awaited before
    // the click is aimed.
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 1 && desktop.size() == "1180x664"; })) << desktop.size();

    constexpr int kTitleBandY = 12;
    desktop.click(600, kTitleBandY, 2);
    ASSERT_TRUE(Eventually([&] { return desktop.size() == "1600x900"; })) << desktop.size();
    // Escape would end full screen, and leaves a zoomed window as it is.
    desktop.xdotool({"key", "Escape"});
    // Waits a full second for a change that must not come. Zoomed and full screen both measure
    // 1600x900, so it is the lack of any reaction to Escape that tells them apart.
    EXPECT_FALSE(Eventually([&] { return desktop.size() != "1600x900"; }, 1s)) << desktop.size();
    desktop.click(600, kTitleBandY, 2);
    EXPECT_TRUE(Eventually([&] { return desktop.size() == "1180x664"; })) << desktop.size();

    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

TEST(App, PlaysVideoWithoutASoundDevice) {
    const TempFolder films;
    const Desktop desktop;
    // No driver of that name exists, and the sandbox has no sound card for the others.
    Peer app = desktop.launch({MakeVideo(films / "film.mkv", {.seconds = 60})}, {{"SDL_AUDIODRIVER", "none"}});
    ASSERT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    const std::string first = desktop.picture();
    // A changing picture shows that playback moves on with no sound device to keep time by.
    EXPECT_TRUE(Eventually([&] { return desktop.picture() != first; })) << app.Log();
    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

// A session that ends, or the terminal that started the app, asks it to quit by a signal. It quits as from its menu,
// even where the sound library would take such signals for itself.
TEST(App, QuitsWhenTheSessionOrTheTerminalEnds) {
    const TempFolder films;
    const std::string film = MakeVideo(films / "film.mkv", {.seconds = 60});
    const Desktop desktop;
    // Left to its default action, each of these signals would kill the process, and exitOf would
    // not report a clean end. Each one gets a freshly launched app.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        Peer app = desktop.launch({film});
        ASSERT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
        ::kill(app.process().id(), signal);
        EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
    }
}

// Where nobody could close a sheet, the reason goes to standard error.
TEST(App, SaysWhyADamagedFileDoesNotPlay) {
    const TempFolder films;
    const Desktop desktop;
    Peer app = desktop.launch({"--smoke", films.Write("damaged.mkv", PatternBytes(5000))});
    // The newline in front requires the message to start a line of its own in the log.
    EXPECT_TRUE(Eventually([&] { return app.Log().find("\nTovrel: Playback failed: ") != std::string::npos; }))
        << app.Log();
    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

/// A private session bus, on which the app offers itself to the desktop.
class SessionBus {
public:
    // Returns only once the socket appears in the folder, so an app launched afterwards finds a
    // bus to connect to. With --nofork the daemon stays the very process that daemon_ holds.
    SessionBus()
        : daemon_({.arguments = {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + folder_ / "bus"}}) {
        if (!Eventually([&] { return std::ranges::count(folder_.Names(), "bus") > 0; })) {
            Abort("the session bus did not start:\n" + daemon_.Log());
        }
    }

    std::string address() const { return "unix:path=" + folder_ / "bus"; }

private:
    // Must stay declared before daemon_: the daemon's arguments use the folder's path, and
    // destruction in reverse order ends daemon_ before the folder goes.
    TempFolder folder_;
    Peer daemon_;
};

TEST(App, PlaysWhatTheDesktopHandsOverUnderALocaleWithADecimalComma) {
    const TempFolder films;
    const std::string film = MakeVideo(films / "film.mkv", {.seconds = 30});
    // Builds the German locale inside the films folder, and LOCPATH points the app there, so the
    // test does not need it installed on the system.
    Output({.arguments = {"localedef", "-i", "de_DE", "-f", "UTF-8", films / "de_DE.UTF-8"}});
    const SessionBus bus;
    const Desktop desktop;
    Peer app = desktop.launch(
        {}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"LOCPATH", films.path()}, {"LC_ALL", "de_DE.UTF-8"}});
    // The first app must be up before the second start, which otherwise would have nobody to hand
    // the film to.
    ASSERT_TRUE(Eventually([&] { return desktop.title() == "Tovrel"; })) << app.Log();

    // As a launcher that ignores the bus would: a second start, which only hands the file over.
    Peer second = desktop.launch({film}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    EXPECT_EQ(ErrorText(exitOf(second)), "(no error)") << second.Log();
    EXPECT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    EXPECT_EQ(desktop.title(), "Tovrel — film.mkv");
    EXPECT_EQ(restarts(second), 0);

    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

// The second start reaches the bus before it opens anything, so only the app that plays the film keeps the server.
TEST(App, ASecondStartHandsAFilmOverBeforeOpeningIt) {
    // The second start gets a data folder of its own, so whatever it stored could not be mistaken
    // for the first app's data in the desktop's home.
    const TempFolder site, secondData;
    MakeVideo(site / "film.mkv", {.seconds = 30});
    const Nginx server(site.path());
    const SessionBus bus;
    const Desktop desktop;
    Peer app = desktop.launch({}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(Eventually([&] { return desktop.title() == "Tovrel"; })) << app.Log();

    Peer second = desktop.launch({"--data-dir", secondData.path(), server.Url("/film.mkv")},
                                 {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    EXPECT_EQ(ErrorText(exitOf(second)), "(no error)") << second.Log();
    EXPECT_TRUE(Eventually([&] { return restarts(app) == 1; })) << app.Log();
    // The first app's data file names the film, while the second start's folder has no such file
    // at all.
    EXPECT_THAT(desktop.home().Read(".tovrel.json"), HasSubstr("film.mkv"));
    EXPECT_THAT(secondData.Names(), Not(Contains(".tovrel.json")));

    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_EQ(ErrorText(exitOf(app)), "(no error)") << app.Log();
}

TEST(App, SaysWhatTheDesktopLacks) {
    const struct {
        std::string variable, value, explanation;
    } cases[] = {
        {"DISPLAY", "", "could not open a display"},
        {"QT_XCB_GL_INTEGRATION", "none", "needs OpenGL"},
    };
    const Desktop desktop;
    // Each case spoils one variable for a single launch. No key is sent: the app has to give up by
    // itself, with status 1 and the reason in its log.
    for (const auto& [variable, value, explanation] : cases) {
        Peer app = desktop.launch({}, {{variable, value}});
        EXPECT_EQ(ErrorText(exitOf(app)), "exit status 1");
        EXPECT_THAT(app.Log(), HasSubstr(explanation));
    }
}

}  // namespace
}  // namespace tovrel::native
