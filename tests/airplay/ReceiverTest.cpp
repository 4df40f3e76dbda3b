#include <QAction>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Text.h"
#include "delivery/Hls.h"
#include "http/Content.h"
#include "http/Server.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/SessionBus.h"
#include "native/TovrelController.h"
#include "native/outputs/Outputs.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/peers/AirPlayReceiver.h"

namespace tovrel::native {
namespace {

/// A film packaged into HLS with the back end's own arguments, served with its playlists on the sandbox's network.
class ServedMovie {
public:
    ServedMovie(const std::string& movie, const std::string& folder, std::function<double()> position) {
        Must(MakeFolders(folder));
        const delivery::Info info{
            .format = {.name = "matroska,webm"},
            .tracks = {{.index = 0, .type = "video", .codec = "h264"}, {.index = 1, .type = "audio", .codec = "aac"}}};
        Command packaging{{"ffmpeg"}};
        std::ranges::copy(delivery::HlsProcessingArgs(info, movie, folder, ""),
                          std::back_inserter(packaging.arguments));
        Output(std::move(packaging));
        job_ = std::make_shared<delivery::HlsJob>("", cache_, folder, info, 30, std::move(position));
        packaged_ = Must(delivery::ReadHlsIndex(path::Join(folder, "raw.m3u8")));
        job_->Adopt(packaged_);
        presentation_ = job_->presentation([] {});
        server_.emplace(Must(http::Listener::Open("192.168.77.2")), presentation_.handler);
    }

    std::string master() const { return server_->origin() + "/master.m3u8"; }

    /// Serves only the first `seconds` packaged, as while the packaging still runs.
    void PublishUpTo(double seconds) {
        delivery::HlsIndex partial{.target = packaged_.target};
        for (const auto& segment : packaged_.segments) {
            if (partial.Duration() + segment.seconds > seconds) {
                break;
            }
            partial.segments.push_back(segment);
        }
        job_->Adopt(std::move(partial));
    }
    /// The packaging completes.
    void Finish() { job_->Adopt(packaged_); }

private:
    delivery::HlsIndex packaged_;
    ffmpeg::Runner runner_;
    delivery::Remux cache_{runner_, "", 0, false};
    std::shared_ptr<delivery::HlsJob> job_;
    delivery::Presentation presentation_;
    std::optional<http::Server> server_;
};

/// Playback here, the film served on the network as the back end serves it, and, with `kDiscovery`, a service
/// discovery daemon, which must be there before the application first looks at the system bus.
template <bool kDiscovery>
class ReceiverFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createQuietPlayer(ui().player));
        ui().notices.suppressErrorSheets();
        QObject::connect(&ui().notices, &Notices::errorShown,
                         [this](const QString& message) { errors.push_back(message); });
        ui().playback.startMetrics();
        ui().playback.receivePlay(
            Event({{"session", "s1"}, {"url", QString::fromStdString(film)}, {"name", "film.mp4"}}));
        ASSERT_TRUE(settles([&] { return ui().playback.loaded() && ui().playback.duration() > 20; }));
    }

    Components& ui() { return controller.components(); }
    AirPlayOutput* output() { return ui().outputs.airplayOutput(); }

    /// Serves the film on the sandbox's network, as the back end does, and counts those who fetch it.
    std::unique_ptr<http::Server> ServeFilm() {
        return std::make_unique<http::Server>(Must(http::Listener::Open("192.168.77.2")),
                                              [this](http::ResponseWriter& writer, const http::ServerRequest& request) {
                                                  {
                                                      const std::lock_guard guard(mutex);
                                                      agents.insert(request.headers.Get("User-Agent"));
                                                  }
                                                  http::ServeOpenFile(writer, request, Must(OpenFile::Open(film)));
                                              });
    }

    /// Serves the film as the back end serves one in MKV once it has packaged it: HLS with the streams copied.
    std::unique_ptr<ServedMovie> ServeMovie() {
        const std::string movie = home / "movie.mkv";
        FFmpeg({"-i", film, "-c", "copy", movie});
        return std::make_unique<ServedMovie>(movie, home / "hls", [this] { return startPosition.load(); });
    }

    /// Chooses AirPlay and has its presentation ready at the URL, so that the receivers are offered.
    void Prepare(const std::string& url, bool stream = false) {
        ui().outputs.airplay();
        controller.receive(Event({{"type", "airplay-ready"},
                                  {"session", "s1"},
                                  {"query", static_cast<qint64>(ui().outputs.airplayQuery())},
                                  {"url", QString::fromStdString(url)},
                                  {"content_type", stream ? "application/vnd.apple.mpegurl" : "video/mp4"},
                                  {"mode", stream ? "hls-remux" : "direct"},
                                  {"duration", stream ? 30 : 0},
                                  {"progressive", stream},
                                  {"audio", false}}));
        ASSERT_TRUE(settles([&] { return output() && output()->ready(); }));
        EXPECT_TRUE(output()->picker().isVisible());
    }

    /// With the receiver paused at `from`, below 20 s: it plays, pauses and seeks as asked here, and once it is stopped
    /// there playback comes back here where it stood.
    void PlaysPausesSeeksAndReturns(AirPlayReceiver& receiver, double from) {
        ui().playback.setPaused(false);
        EXPECT_TRUE(settles([&] { return !output()->paused() && output()->position() > from + 1; }));
        ui().playback.setPaused(true);
        EXPECT_TRUE(settles([&] { return output()->paused(); }));
        ui().playback.seekTo(21);
        ASSERT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 21) < 0.5; }));

        receiver.StopPlayback();
        EXPECT_TRUE(settles([&] {
            return !ui().playback.usingAirPlay() && !ui().playback.seekPending() &&
                   std::abs(ui().playback.position() - 21) < 0.5;
        }));
        EXPECT_TRUE(ui().playback.paused());
    }

    /// The entries of the opened list of receivers, by title, once it holds `expected`.
    std::vector<QAction*> AwaitRoutes(const QString& expected) {
        output()->picker().presentRoutes();
        const auto entries = [&] {
            QMenu* list = output()->picker().routeList();
            return list ? list->actions() : QList<QAction*>();
        };
        EXPECT_TRUE(settles([&] {
            return std::ranges::any_of(entries(), [&](QAction* action) { return action->text() == expected; });
        })) << "the list holds: "
            << Titles(entries()).toStdString();
        const auto found = entries();
        return {found.begin(), found.end()};
    }

    /// What `playerctl` prints, while this thread goes on handling the bus.
    QString Playerctl(const QStringList& arguments) {
        QProcess process;
        process.start("playerctl", QStringList{"--player=tovrel"} + arguments);
        EXPECT_TRUE(settles([&] { return process.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    /// Picks the receiver of that title in the list.
    void Choose(const QString& title) {
        const auto routes = AwaitRoutes(title);
        const auto found = std::ranges::find_if(routes, [&](QAction* action) { return action->text() == title; });
        ASSERT_NE(found, routes.end());
        (*found)->trigger();
    }

    static QString Titles(const QList<QAction*>& actions) {
        QStringList titles;
        for (const QAction* action : actions) {
            titles << action->text();
        }
        return titles.join(" | ");
    }

    const std::unique_ptr<ServiceDiscovery> discovery =
        kDiscovery && !Environment("TOVREL_TEST_LAN").empty() ? std::make_unique<ServiceDiscovery>() : nullptr;
    /// For the desktop's media controls.
    const SessionBus bus;
    const TempFolder home;
    const std::string film = MakeVideo(home / "film.mp4", {.seconds = 30});
    QApplication application = offscreenApplication();
    TovrelController controller;
    std::vector<QString> errors;
    /// The local position that the back end would report to a presentation's first request.
    std::atomic<double> startPosition = 0;
    std::mutex mutex;
    std::set<std::string> agents;
};

using AirPlayReceiverTest = ReceiverFixture<true>;
using NoServiceDiscoveryTest = ReceiverFixture<false>;

TEST_F(AirPlayReceiverTest, PlaysOnTheChosenReceiverUntilItIsLost) {
    REQUIRE_LAN();
    AirPlayReceiver receiver;
    AirPlayReceiver speaker({.name = "Kitchen Speaker", .features = "0x4A7FFFF6,0x1E"});
    const auto server = ServeFilm();
    ui().playback.setPaused(true);
    ui().playback.seekTo(12);
    ASSERT_TRUE(settles([&] { return !ui().playback.seekPending() && std::abs(ui().playback.position() - 12) < 0.2; }));

    Prepare(server->origin() + "/t/film.mp4");
    const auto routes = AwaitRoutes("Living Room · AppleTV5,3");
    // What does not play video is not offered.
    EXPECT_EQ(routes.size(), 1u) << Titles({routes.begin(), routes.end()}).toStdString();
    routes.front()->trigger();
    output()->picker().routeList()->close();

    // The receiver takes over where playback stood here, paused.
    ASSERT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); }));
    EXPECT_TRUE(output()->remoteRouteActive());
    EXPECT_NEAR(output()->position(), 12, 0.3);
    EXPECT_TRUE(output()->paused());
    const auto requests = receiver.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front()["path"].Text(), "/play");
    EXPECT_NE(requests.front()["body"].Text().find("Content-Location: " + server->origin() + "/t/film.mp4\n"),
              std::string::npos);

    ui().playback.setPaused(false);
    EXPECT_TRUE(settles([&] { return !output()->paused() && output()->position() > 13; }));
    // The desktop's media controls reach the receiver too.
    EXPECT_EQ(Playerctl({"status"}), "Playing");
    Playerctl({"pause"});
    EXPECT_TRUE(settles([&] { return output()->paused(); }));
    Playerctl({"position", "21"});
    ASSERT_TRUE(settles([&] { return !output()->seeking() && std::abs(output()->position() - 21) < 0.5; }));
    EXPECT_NEAR(Playerctl({"position"}).toDouble(), 21, 0.5);
    {
        // The receiver itself fetched the stream.
        const std::lock_guard guard(mutex);
        EXPECT_TRUE(agents.contains(AirPlayReceiver::kUserAgent));
    }

    // One session on one kept connection, and every gesture went to the receiver.
    std::set<std::string> sessions;
    std::set<std::string> peers;
    std::vector<std::string> commands;
    for (const json::Value& request : receiver.Requests()) {
        sessions.insert(request["session"].Text());
        peers.insert(json::Encode(request["peer"]));
        if (request["path"].Text() != "/playback-info") {
            commands.push_back(request["path"].Text() + " " + json::Encode(request["query"]));
        }
    }
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_EQ(peers.size(), 1u);
    EXPECT_NE(std::ranges::find(commands, R"(/rate {"value":"1.000000"})"), commands.end());
    EXPECT_NE(std::ranges::find(commands, R"(/rate {"value":"0.000000"})"), commands.end());
    EXPECT_NE(std::ranges::find(commands, R"(/scrub {"position":"21.000000"})"), commands.end());

    // The receiver goes; playback comes back here where it stood.
    const double last = output()->position();
    receiver.Kill();
    EXPECT_TRUE(settles([&] {
        return !ui().playback.usingAirPlay() && !ui().playback.seekPending() &&
               std::abs(ui().playback.position() - last) < 0.5;
    }));
    EXPECT_TRUE(ui().playback.paused());
    EXPECT_TRUE(errors.empty());
}

TEST_F(AirPlayReceiverTest, PlaysAPackagedFilmFromWherePlaybackStood) {
    REQUIRE_LAN();
    AirPlayReceiver receiver;
    startPosition = 12;
    const auto movie = ServeMovie();
    ui().playback.setPaused(true);
    ui().playback.seekTo(12);
    ASSERT_TRUE(settles([&] { return !ui().playback.seekPending() && std::abs(ui().playback.position() - 12) < 0.2; }));

    testing::internal::CaptureStderr();
    Prepare(movie->master(), true);
    AwaitRoutes("Living Room · AppleTV5,3").front()->trigger();
    output()->picker().routeList()->close();
    const bool handedOver = settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); });
    // What the route did, among the diagnostics.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(handedOver);
    for (const char* line : {"Tovrel AirPlay picker opened: audio=0 active=0 externalVideo=0 ",
                             "Tovrel AirPlay picker closed: audio=0 active=0 ",
                             "Tovrel AirPlay playback handed off: audio=0 active=1 externalVideo=1 "}) {
        EXPECT_TRUE(Contains(log, line)) << line;
    }
    EXPECT_NEAR(output()->position(), 12, 0.5);
    // The receiver itself reads it as a film of its length, not as a live stream.
    EXPECT_NEAR(output()->player().duration(), 30, 0.5);
    // It was asked to start there, too.
    const std::string body = receiver.Requests().front()["body"].Text();
    const auto start = Cut(body, "Start-Position: ");
    ASSERT_TRUE(start) << body;
    EXPECT_NEAR(ParseNumber<double>(Fields(start->second).front()).value_or(0), 12.0 / 30, 0.01) << body;
    EXPECT_TRUE(output()->paused());

    PlaysPausesSeeksAndReturns(receiver, 12);
}

// A receiver built on FFmpeg takes a presentation whose packaging still runs for a live stream, for as long as it keeps
// it open; opened once the packaging is complete, it reads it as the film.
TEST_F(AirPlayReceiverTest, TakesOverAFilmHandedToItWhilePackagingRuns) {
    REQUIRE_LAN();
    using Length = AirPlayReceiver::Options::Length;
    const struct {
        const char* name;
        Length length;
    } cases[] = {{"Living Room", Length::Player}, {"Bedroom", Length::Reader}};
    const auto movie = ServeMovie();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AirPlayReceiver receiver({.name = c.name, .length = c.length});
        movie->PublishUpTo(18);
        ui().playback.seekTo(4);
        ui().playback.setPaused(false);
        Prepare(movie->master(), true);
        Choose(QString(c.name) + " · AppleTV5,3");
        output()->picker().routeList()->close();
        const TimePoint closed = Clock::now();
        ASSERT_TRUE(settles([&] {
            return output()->message().startsWith("Preparing AirPlay — ") &&
                   output()->message().endsWith(" / 30 s buffered…");
        })) << output()->message().toStdString();
        EXPECT_TRUE(std::isnan(ReadLength(movie->master())));
        // Playback goes on here meanwhile.
        const double before = ui().playback.position();
        ASSERT_TRUE(settles([&] { return ui().playback.position() > before + 1; }));
        EXPECT_FALSE(ui().playback.usingAirPlay());
        ui().playback.setPaused(true);
        ASSERT_TRUE(settles([&] { return ui().playback.paused(); }));
        const double stood = ui().playback.position();
        // Past the time a receiver has to take over, it still waits for the packaging.
        ASSERT_TRUE(settles([&] { return Clock::now() - closed > 16s; }));
        ASSERT_TRUE(output());
        EXPECT_TRUE(output()->message().startsWith("Preparing AirPlay — ")) << output()->message().toStdString();

        movie->Finish();
        EXPECT_NEAR(ReadLength(movie->master()), 30, 0.5);
        ASSERT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); }));
        EXPECT_NEAR(output()->player().duration(), 30, 0.5);
        EXPECT_NEAR(output()->position(), stood, 0.5);
        EXPECT_TRUE(output()->paused());
        std::vector<std::string> plays;
        for (const json::Value& request : receiver.Requests()) {
            if (request["path"].Text() == "/play") {
                plays.push_back(request["body"].Text());
            }
        }
        ASSERT_EQ(plays.size(), 2u);
        const auto start = Cut(plays.back(), "Start-Position: ");
        ASSERT_TRUE(start) << plays.back();
        EXPECT_NEAR(ParseNumber<double>(Fields(start->second).front()).value_or(0), stood / 30, 0.01) << plays.back();
        PlaysPausesSeeksAndReturns(receiver, stood);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AirPlayReceiverTest, KeepsPlayingHereWhenTheReceiverKnowsNoLength) {
    REQUIRE_LAN();
    AirPlayReceiver receiver({.length = AirPlayReceiver::Options::Length::None});
    const auto server = ServeFilm();
    const auto movie = ServeMovie();
    for (const bool packaging : {false, true}) {
        SCOPED_TRACE(packaging ? "a film still being packaged" : "a file");
        ui().playback.seekTo(0);
        ui().playback.setPaused(false);
        movie->PublishUpTo(packaging ? 12 : 30);
        Prepare(packaging ? movie->master() : server->origin() + "/t/film.mp4", packaging);
        Choose("Living Room · AppleTV5,3");
        output()->picker().routeList()->close();
        if (packaging) {
            // Sent again once packaged, it still shows no length.
            ASSERT_TRUE(settles([&] { return output()->message().startsWith("Preparing AirPlay — "); }))
                << output()->message().toStdString();
            movie->Finish();
        }
        // Once the receiver has had its time to take over, it is let go and the user may choose again.
        ASSERT_TRUE(settles([&] {
            const auto requests = receiver.Requests();
            return !requests.empty() && requests.back()["path"].Text() == "/stop";
        }));
        EXPECT_TRUE(output()->message().startsWith("No AirPlay connection was established."))
            << output()->message().toStdString();
        const auto requests = receiver.Requests();
        EXPECT_EQ(std::ranges::count_if(requests, [](const json::Value& r) { return r["path"].Text() == "/play"; }),
                  packaging ? 3 : 1);
        EXPECT_FALSE(ui().playback.usingAirPlay());
        EXPECT_FALSE(ui().playback.paused());
        output()->stopReturningToLocal(false);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AirPlayReceiverTest, StopsTheReceiverWhenPlaybackComesBack) {
    REQUIRE_LAN();
    AirPlayReceiver receiver;
    const auto server = ServeFilm();
    Prepare(server->origin() + "/t/film.mp4");
    AwaitRoutes("Living Room · AppleTV5,3").front()->trigger();
    ASSERT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && !output()->seeking(); }));

    output()->stopReturningToLocal(true);
    EXPECT_TRUE(Eventually([&] {
        const auto requests = receiver.Requests();
        return !requests.empty() && requests.back()["path"].Text() == "/stop";
    }));
}

TEST_F(AirPlayReceiverTest, TellsWhyAReceiverIsNotUsedAndLetsAnotherBeChosen) {
    REQUIRE_LAN();
    const struct {
        int refusal;
        const char* says;
    } cases[] = {{401, "password"}, {403, "pairing"}, {470, "pairing"}};
    const auto server = ServeFilm();
    AirPlayReceiver good;
    ui().playback.setPaused(false);
    Prepare(server->origin() + "/t/film.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        const std::string name = "Guarded " + std::to_string(c.refusal);
        AirPlayReceiver receiver({.name = name, .refusal = c.refusal});
        Choose(QString::fromStdString(name) + " · AppleTV5,3");
        output()->picker().routeList()->close();
        ASSERT_TRUE(settles([&] { return output() && output()->message().contains(c.says); }))
            << (output() ? output()->message().toStdString() : "the output ended");
        // Playback here never stopped, and the receivers are still offered.
        EXPECT_FALSE(ui().playback.usingAirPlay());
        EXPECT_FALSE(ui().playback.paused());
        EXPECT_TRUE(output()->picker().isVisible());
    }
    Choose("Living Room · AppleTV5,3");
    EXPECT_TRUE(settles([&] { return ui().playback.usingAirPlay() && output() && output()->remoteRouteActive(); }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(AirPlayReceiverTest, ForgetsTheReceiversWhenServiceDiscoveryGoes) {
    REQUIRE_LAN();
    AirPlayReceiver receiver;
    const auto server = ServeFilm();
    Prepare(server->origin() + "/t/film.mp4");
    AwaitRoutes("Living Room · AppleTV5,3");
    output()->picker().routeList()->close();

    discovery->StopDaemon();
    const auto routes = AwaitRoutes("No receivers: Avahi is not running");
    EXPECT_EQ(routes.size(), 1u);
}

TEST_F(NoServiceDiscoveryTest, SaysWhyNoReceiverIsOffered) {
    REQUIRE_LAN();
    const auto server = ServeFilm();
    // The sandbox has no system bus.
    Prepare(server->origin() + "/t/film.mp4");
    const auto routes = AwaitRoutes("No receivers: Avahi is not running");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_FALSE(routes.front()->isEnabled());
}

TEST_F(AirPlayReceiverTest, SaysWhenNoReceiverPlaysVideo) {
    REQUIRE_LAN();
    AirPlayReceiver speaker({.name = "Kitchen Speaker", .features = "0x4A7FFFF6,0x1E"});
    const auto server = ServeFilm();
    Prepare(server->origin() + "/t/film.mp4");
    const auto routes = AwaitRoutes("No AirPlay receivers that play video");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_FALSE(routes.front()->isEnabled());
}

}  // namespace
}  // namespace tovrel::native
