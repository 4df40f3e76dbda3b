#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "http/Content.h"
#include "http/Server.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "native/desktop/SuspendInhibitor.h"
#include "native/desktop/Wording.h"
#include "native/outputs/Outputs.h"
#include "native/widgets/Theme.h"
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

    /// Captures twice in a row; of the two only the second gets the picture, and a null image means none came.
    QImage CaptureTwice() {
        std::optional<QImage> first;
        std::optional<QImage> second;
        output()->captureFrame([&](const QImage& image) { first = image; });
        output()->captureFrame([&](const QImage& image) { second = image; });
        if (!settles([&] { return first && second; })) {
            return {};
        }
        EXPECT_TRUE(first->isNull());
        return *second;
    }

    /// Chooses AirPlay with this machine as the receiver and has the presentation at `url` ready, which hands it over.
    bool HandOver(const std::string& url, QJsonObject ready = {}) {
        outputs().setTestReceiver(true);
        outputs().airplay();
        ready.insert("type", "airplay-ready");
        ready.insert("session", "s1");
        ready.insert("query", 1);
        ready.insert("url", QString::fromStdString(url));
        for (const char* flag : {"progressive", "audio"}) {
            ready.insert(flag, ready.value(flag).toBool());
        }
        controller.receive(Event(ready));
        return settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); });
    }

    /// Hands playback of the presentation at `url` to this machine as the receiver, and pauses it there at `seconds`.
    bool HandOverAndPauseAt(const QString& url, bool progressive, double seconds) {
        if (!HandOver(url.toStdString(), {{"duration", progressive ? 30 : 0}, {"progressive", progressive}})) {
            return false;
        }
        output()->setPlaybackPaused(true);
        output()->seekTo(seconds);
        return settles([&] { return !output()->seeking() && std::abs(output()->position() - seconds) < 0.5; });
    }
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
    /// Which gives the app its icon, as at its start.
    const bool themed = (theme::apply(application), true);
    TovrelController controller;
    std::vector<QJsonObject> sent;
};

TEST_F(ReceiverTest, PlayerctlReadsAndControlsTheReceiver) {
    EXPECT_EQ(Playerctl({"status"}), "Stopped");
    // Desktop controls that keep what they were told hear of the controls that become usable only through signals.
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "type='signal',member='PropertiesChanged'"});
    ASSERT_TRUE(monitor.waitForStarted());
    // It says that it listens before it hears anything.
    QString heard;
    ASSERT_TRUE(settles([&] { return !(heard += QString::fromUtf8(monitor.readAllStandardOutput())).isEmpty(); }));
    ASSERT_TRUE(HandOver(film, {{"content_type", "video/mp4"}, {"mode", "direct"}, {"duration", 0}}));
    // The computer stays awake while the receiver streams from it.
    ASSERT_TRUE(output()->activity());
    EXPECT_EQ(output()->activity()->reason(), "Streaming media over AirPlay");
    const QPointer<const SuspendInhibitor> activity = output()->activity();

    EXPECT_EQ(Playerctl({"metadata", "xesam:title"}), "film.mp4");
    for (const char* control : {"CanPlay", "CanPause", "CanSeek"}) {
        const QRegularExpression announced(QString(R"(string "%1"\s+variant\s+boolean true)").arg(control));
        EXPECT_TRUE(settles([&] {
            heard += QString::fromUtf8(monitor.readAllStandardOutput());
            return announced.match(heard).hasMatch();
        })) << control;
    }
    monitor.kill();
    monitor.waitForFinished();
    // The app's icon, as a picture that the desktop can open.
    const QUrl art(Playerctl({"metadata", "mpris:artUrl"}));
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    EXPECT_FALSE(QImage(art.toLocalFile()).isNull());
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
    EXPECT_FALSE(activity);
    EXPECT_EQ(Playerctl({"status"}), "Stopped");
}

TEST_F(ReceiverTest, ARecordingEndsWhereTheReceiverStoodWhenPlaybackComesBack) {
    ASSERT_TRUE(HandOverAndPauseAt(QString::fromStdString(film), false, 8));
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

    ASSERT_TRUE(HandOverAndPauseAt(QString::fromStdString(server.origin() + "/t/master.m3u8"), true, 12.5));

    EXPECT_EQ(CaptureTwice().size(), QImage(QString::fromStdString(frame)).size());
    const std::lock_guard guard(mutex);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), fmt::format("/t/frame-{}.jpg", static_cast<long long>(1000 * output()->position())));
}

TEST_F(ReceiverTest, ShowsTheDefaultSubtitleAndKeepsItOverAReplacement) {
    // Two subtitle tracks, the first of them forced only.
    Must(WriteFileAtomically(home / "a.srt", "1\n00:00:01,000 --> 00:00:20,000\nSign\n\n"));
    Must(WriteFileAtomically(home / "b.srt", "1\n00:00:01,000 --> 00:00:20,000\nWords\n\n"));
    const std::string movie = home / "movie.mkv";
    FFmpeg({"-i", film, "-i", home / "a.srt", "-i", home / "b.srt", "-map", "0", "-map", "1", "-map", "2", "-c", "copy",
            "-c:s", "srt", "-disposition:s:0", "forced", movie});
    ASSERT_TRUE(HandOver(movie, {{"duration", 0}, {"default_subtitle", 0}}));
    EXPECT_EQ(output()->player().local().shownSubtitle(), 2);

    output()->replacePresentation(QString::fromStdString(movie), false, false, 30, 0);
    ASSERT_TRUE(settles([&] { return output()->replacementSeeking(); }));
    ASSERT_TRUE(settles([&] { return !output()->replacementSeeking() && !output()->seeking(); }));
    EXPECT_EQ(output()->player().local().shownSubtitle(), 2);
}

TEST_F(ReceiverTest, SaysWhereTheSoundPlaysOnceTheReceiverHasIt) {
    const std::string song = MakeAudio(home / "song.mp3", 5);
    ASSERT_TRUE(HandOver(song, {{"duration", 5}, {"audio", true}}));
    // The list of receivers that it would point to is hidden by then.
    EXPECT_FALSE(output()->picker().isVisible());
    EXPECT_EQ(wording(output()->message()).toStdString(),
              "Playing the sound through AirPlay. Keep Tovrel running to continue streaming.");
}

/// The mean difference of two pictures of one size, per channel, from 0 to 255.
double difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

TEST_F(ReceiverTest, TakesAFilesFrameWhereTheReceiverStands) {
    ASSERT_TRUE(HandOverAndPauseAt(QString::fromStdString(film), false, 12.5));

    const QImage picture = CaptureTwice();
    ASSERT_EQ(picture.size(), QSize(160, 90));

    // The picture is one of those within a tenth of a second of the receiver's position, and no other.
    const auto nearest = [&](double offset) {
        double least = 255;
        for (const double step : {-0.1, -0.05, 0.0, 0.05}) {
            const double at = output()->position() + offset + step;
            const std::string file = home / fmt::format("at-{:.3f}.png", at);
            FFmpeg({"-i", film, "-ss", fmt::format("{:.3f}", at), "-frames:v", "1", file});
            least = std::min(least, difference(picture, QImage(QString::fromStdString(file))));
        }
        return least;
    };
    // The two players turn colours into RGB a little differently: measured 6 for the same picture, 19 for one 0.3 s
    // away.
    constexpr double kSamePicture = 10;
    EXPECT_LT(nearest(0), kSamePicture);
    EXPECT_GT(nearest(-0.3), kSamePicture);
}

}  // namespace
}  // namespace tovrel::native
