#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "http/Content.h"
#include "http/Server.h"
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
        daemon.emplace(
            Command{.arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}});
        EXPECT_TRUE(Eventually([&] { return Stat(folder / "bus").has_value(); }));
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    const TempFolder folder;
    std::optional<Peer> daemon;
};

/// The AirPlay output with this machine as its receiver, and the desktop's media controls as `playerctl` sees them.
class ReceiverTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createQuietPlayer(ui().player));
        SetHandler([this](std::string_view text) {
            sent.push_back(QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).object());
        });
        ui().playback.startMetrics();
        ui().playback.receivePlay(
            Event({{"session", "s1"}, {"url", QString::fromStdString(film)}, {"name", "film.mp4"}}));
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
        EXPECT_TRUE(settles([&] { return process.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    const TempFolder home;
    const std::string film = MakeVideo(home / "film.mp4", {.seconds = 30});
    SessionBus bus;
    QApplication application = offscreenApplication();
    TovrelController controller;
    std::vector<QJsonObject> sent;
};

TEST_F(ReceiverTest, PlayerctlReadsAndControlsTheReceiver) {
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
    follower.kill();
    follower.waitForFinished();

    Playerctl({"position", "20"});
    EXPECT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 20) < 0.3; }));
    EXPECT_NEAR(Playerctl({"position"}).toDouble(), 20, 0.3);

    Playerctl({"play"});
    EXPECT_TRUE(settles([&] { return !output()->paused() && output()->position() > 20.3; }));

    // The receiver is let go: Now Playing is cleared, and this machine goes on where the receiver was.
    Playerctl({"pause"});
    ASSERT_TRUE(settles([&] { return output()->paused(); }));
    const double last = output()->position();
    output()->stopReturningToLocal(true);
    EXPECT_TRUE(settles([&] {
        return !ui().playback.usingAirPlay() && !ui().playback.seekPending() &&
               std::abs(ui().playback.position() - last) < 0.5;
    }));
    EXPECT_EQ(Playerctl({"status"}), "Stopped");
}

TEST_F(ReceiverTest, ARecordingEndsWhereTheReceiverStoodWhenPlaybackComesBack) {
    outputs().setTestReceiver(true);
    outputs().airplay();
    controller.receive(Event({{"type", "airplay-ready"},
                              {"session", "s1"},
                              {"query", 1},
                              {"url", QString::fromStdString(film)},
                              {"progressive", false},
                              {"audio", false}}));
    ASSERT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); }));
    output()->setPlaybackPaused(true);
    output()->seekTo(8);
    ASSERT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 8) < 0.3; }));
    ui().recording.startRecordingGIF(false);
    ASSERT_TRUE(ui().recording.recording());
    output()->seekTo(21);
    ASSERT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 21) < 0.3; }));

    output()->stopReturningToLocal(true);
    const auto stop =
        std::ranges::find_if(sent, [](const QJsonObject& action) { return action["action"] == "record-stop"; });
    ASSERT_NE(stop, sent.end());
    EXPECT_NEAR((*stop)["position"].toDouble(), 21, 0.3);
}

TEST_F(ReceiverTest, TakesAStreamsFrameFromItsServer) {
    // A stream and a frame, served as the back end serves them.
    const std::string folder = home / "stream";
    Must(MakeFolders(folder));
    FFmpeg({"-i", film, "-c", "copy", "-f", "hls", "-hls_time", "6", "-hls_playlist_type", "vod",
            "-hls_segment_filename", folder + "/seg-%06d.ts", folder + "/master.m3u8"});
    const std::string frame = home / "frame.jpg";
    FFmpeg({"-f", "lavfi", "-i", "color=red:s=64x36", "-frames:v", "1", frame});
    std::mutex mutex;
    std::vector<std::string> asked;
    http::Server server(Must(http::Listener::Open()),
                        [&](http::ResponseWriter& writer, const http::ServerRequest& request) {
                            const bool isFrame = request.path.starts_with("/t/frame-");
                            if (isFrame) {
                                const std::lock_guard guard(mutex);
                                asked.push_back(request.path);
                            }
                            const auto file = OpenFile::Open(isFrame ? frame : folder + request.path.substr(2));
                            if (!file) {
                                writer.NotFound();
                                return;
                            }
                            http::ServeOpenFile(writer, request, *file);
                        });

    outputs().setTestReceiver(true);
    outputs().airplay();
    controller.receive(Event({{"type", "airplay-ready"},
                              {"session", "s1"},
                              {"query", 1},
                              {"url", QString::fromStdString(server.origin() + "/t/master.m3u8")},
                              {"duration", 30},
                              {"progressive", true},
                              {"audio", false}}));
    ASSERT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); }));
    output()->setPlaybackPaused(true);
    output()->seekTo(12.5);
    ASSERT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 12.5) < 0.5; }));

    // Of two captures in a row only the second gets the picture.
    std::optional<QImage> first;
    std::optional<QImage> second;
    output()->captureFrame([&](const QImage& image) { first = image; });
    output()->captureFrame([&](const QImage& image) { second = image; });
    ASSERT_TRUE(settles([&] { return first && second; }));
    EXPECT_TRUE(first->isNull());
    EXPECT_EQ(second->size(), QImage(QString::fromStdString(frame)).size());
    const std::lock_guard guard(mutex);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), fmt::format("/t/frame-{}.jpg", static_cast<long long>(1000 * output()->position())));
}

}  // namespace
}  // namespace tovrel::native
