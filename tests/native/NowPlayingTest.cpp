/*
 * Controls an AirPlay output through playerctl, over a session bus that belongs to the test. The
 * fixture loads a film in the local player, the test moves it to a receiver, and each playerctl
 * command then travels over the bus to the controller and on to the output. The application
 * answers the bus on the same thread that runs the test, so waits go through settles(), which
 * keeps handling events.
 */
#include <QJsonDocument>
#include <QProcess>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "base/FileSystem.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "native/outputs/Outputs.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/Peer.h"

namespace tovrel::native {
namespace {

/// A session bus of its own, named in the environment before the application first asks for one.
struct SessionBus {
    SessionBus() {
        const std::string address = "unix:path=" + folder / "bus";
        // Started here and not in an initializer, since the address is made from the folder. Being
        // declared after the folder, the daemon is also ended before the folder is removed.
        daemon.emplace(
            Command{.arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}});
        EXPECT_TRUE(Eventually([&] { return Stat(folder / "bus").has_value(); }));
        // Set only once the socket exists, so whoever reads the variable can connect at once.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    const TempFolder folder;
    std::optional<Peer> daemon;
};

/// The AirPlay output with this machine as its receiver, and the desktop's media controls as `playerctl` sees them.
class NowPlayingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createQuietPlayer(ui().player));
        // The actions meant for a back end are dropped; the test hands the controller the answer
        // itself.
        SetHandler([](std::string_view) {});
        ui().playback.startMetrics();
        ui().playback.receivePlay(
            Event({{"session", "s1"}, {"url", QString::fromStdString(film)}, {"name", "film.mp4"}}));
        // The test seeks to 20 seconds, so the film's real length has to be known first.
        ASSERT_TRUE(settles([&] { return ui().playback.loaded() && ui().playback.duration() > 20; }));
    }

    void TearDown() override { SetHandler({}); }

    Components& ui() { return controller.components(); }
    Outputs& outputs() { return ui().outputs; }
    AirPlayOutput* output() { return outputs().airplayOutput(); }

    /// What `playerctl` prints, while this thread goes on handling the bus.
    QString Playerctl(const QStringList& arguments) {
        QProcess process;
        process.start("playerctl", QStringList{"--player=tovrel"} + arguments);
        // A blocking wait would stop this thread from answering the very call that playerctl is
        // waiting on.
        EXPECT_TRUE(settles([&] { return process.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The order of these members matters: the film is made inside home, and the bus puts its
    // address in the environment before the application and the controller are built. They are
    // destroyed in reverse, so the bus outlasts both.
    const TempFolder home;
    const std::string film = MakeVideo(home / "film.mp4", {.seconds = 30});
    SessionBus bus;
    QApplication application = offscreenApplication();
    TovrelController controller;
};

TEST_F(NowPlayingTest, PlayerctlReadsAndControlsTheReceiver) {
    // The film is loaded here already, yet nothing is reported as playing until a receiver has it.
    EXPECT_EQ(Playerctl({"status"}), "Stopped");
    outputs().setTestReceiver(true);
    outputs().airplay();
    controller.receive(Event({{"type", "airplay-ready"},
                              {"session", "s1"},
                              {"query", 1},
                              {"url", QString::fromStdString(film)},
                              {"content_type", "video/mp4"},
                              {"mode", "direct"},
                              {"duration", 0},
                              {"progressive", false},
                              {"audio", false}}));
    ASSERT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); }));

    EXPECT_EQ(Playerctl({"metadata", "xesam:title"}), "film.mp4");
    // MPRIS gives lengths in microseconds, so a film of 30 seconds reads as about 30000000. The
    // event above stated a duration of 0, so the figure cannot come from there.
    EXPECT_NEAR(Playerctl({"metadata", "mpris:length"}).toDouble() / 1e6, 30, 0.5);
    EXPECT_EQ(Playerctl({"status"}), "Playing");

    // A follower hears of changes only through PropertiesChanged.
    QProcess follower;
    follower.start("playerctl", {"--player=tovrel", "--follow", "status"});
    ASSERT_TRUE(settles([&] { return follower.canReadLine(); }));
    EXPECT_EQ(follower.readLine().trimmed(), "Playing");
    Playerctl({"pause"});
    EXPECT_TRUE(settles([&] { return output()->paused(); }));
    EXPECT_EQ(Playerctl({"status"}), "Paused");
    EXPECT_TRUE(settles([&] { return follower.canReadLine(); }));
    EXPECT_EQ(follower.readLine().trimmed(), "Paused");
    // With --follow playerctl runs until it is ended, and a QProcess should not be destroyed while
    // its program still runs.
    follower.kill();
    follower.waitForFinished();

    Playerctl({"position", "20"});
    EXPECT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 20) < 0.3; }));
    EXPECT_NEAR(Playerctl({"position"}).toDouble(), 20, 0.3);

    Playerctl({"play"});
    // The seek was accepted up to 20.3, so only a position beyond that shows that playback moves
    // again.
    EXPECT_TRUE(settles([&] { return !output()->paused() && output()->position() > 20.3; }));

    // The receiver is let go: Now Playing is cleared, and this machine goes on where the receiver was.
    Playerctl({"pause"});
    ASSERT_TRUE(settles([&] { return output()->paused(); }));
    // Read after the pause has taken hold, so the figure no longer moves while the output is let
    // go.
    const double last = output()->position();
    output()->stopReturningToLocal(true);
    EXPECT_TRUE(settles([&] {
        return !ui().playback.usingAirPlay() && !ui().playback.seekPending() &&
               std::abs(ui().playback.position() - last) < 0.5;
    }));
    EXPECT_EQ(Playerctl({"status"}), "Stopped");
}

}  // namespace
}  // namespace tovrel::native
