/*
 * Installs the build into a temporary prefix and checks the desktop entry, icon and launcher it
 * finds there. It then starts a private session bus whose data folders are that prefix, and asks
 * the bus for the app by name, so the app has to be started from the installed files. From then on
 * the test watches the app from outside, through the bus's log and the window title on its own
 * desktop.
 */
#include <gmock/gmock.h>

#include "native/Desktop.h"
#include "support/BuildTree.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

using testing::AllOf;
using testing::HasSubstr;

constexpr auto kName = "app.tovrel.Tovrel";

// As a file manager opens a file in an app that is not running yet: the bus starts it, then hands it the file.
TEST(Install, PutsTheAppWhereTheDesktopStartsItAndHandsItFiles) {
    const TempFolder prefix;
    Output({.arguments = {"cmake", "--install", BuiltPath(""), "--prefix", prefix.path()}});
    const std::string entry = prefix.Read(std::string("share/applications/") + kName + ".desktop");
    const std::string executable = prefix / "lib/tovrel/Tovrel.app/Contents/MacOS/Tovrel";
    // The newlines at both ends make each of the first two a match of a whole line, so an extra
    // argument after %u would fail.
    EXPECT_THAT(entry, AllOf(HasSubstr("\nExec=" + executable + " %u\n"), HasSubstr("\nDBusActivatable=true\n"),
                             HasSubstr("video/x-matroska;"), HasSubstr("audio/x-mpegurl;"),
                             HasSubstr("application/x-bittorrent;"), HasSubstr("x-scheme-handler/magnet;")));
    EXPECT_THAT(prefix.Read(std::string("share/icons/hicolor/scalable/apps/") + kName + ".svg"), HasSubstr("<svg"));
    EXPECT_EQ(prefix.Names("bin"), std::vector<std::string>{"tovrel"});

    const TempFolder films;
    const std::string film = MakeVideo(films / "film <1>.mkv", {.seconds = 30});
    const std::string address = "unix:path=" + films / "bus";
    // Declared before the bus, so that it outlives the bus at the end of the test.
    const Desktop desktop;
    // The bus looks for services in the data folders, as it does for an ordinary session.
    Peer bus = desktop.run({"dbus-daemon", "--session", "--nofork", "--address=" + address},
                           {{"DBUS_SESSION_BUS_ADDRESS", address}, {"XDG_DATA_DIRS", prefix / "share"}});
    // The socket appears once the daemon listens; a call made earlier would find no bus to connect
    // to.
    ASSERT_TRUE(Eventually([&] { return std::ranges::count(films.Names(), "bus") > 0; })) << bus.Log();

    // The same film as a URI: the space becomes %20, < becomes %3C and > becomes %3E. The title
    // expected below has the plain characters again, so the app must have decoded them.
    const std::string uri = "file://" + films / "film%20%3C1%3E.mkv";
    Output({.arguments = {"gdbus", "call", "--session", "--dest", kName, "--object-path", "/app/tovrel/Tovrel",
                          "--method", "org.freedesktop.Application.Open", "['" + uri + "']", "{}"},
            .environment = {{"DBUS_SESSION_BUS_ADDRESS", address}}});
    EXPECT_TRUE(Eventually([&] { return bus.Log().find("STARTUP_PLAYBACK_READY") != std::string::npos; })) << bus.Log();
    EXPECT_EQ(desktop.title(), "Tovrel — film <1>.mkv");

    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_TRUE(Eventually([&] { return desktop.title().empty(); })) << bus.Log();
}

}  // namespace
}  // namespace tovrel::native
