#include <fmt/core.h>
#include <QApplication>
#include <QJsonDocument>
#include <clocale>
#include <span>

#include "app/Backend.h"
#include "base/Path.h"
#include "bench/Bench.h"
#include "native/Action.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "native/seek/TovrelSeekCard.h"
#include "native/widgets/Theme.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/TempFolder.h"
#include "support/peers/Nginx.h"
#include "support/peers/Relay.h"

// A click on a ready preview card, as the player shows the picture: a film on a server 40 ms away beside the same film
// on the local disk, and beside the player on its own, which reads the server without the app's store.
namespace tovrel::bench {

namespace {

constexpr Duration kRoundTrip = 40ms;
/// Far from each other and from the start, so that no jump lands in what the player has read ahead. The first are
/// jumped to while the server is silent, the others timed.
constexpr int kSilentCards[] = {8, 3, 10, 5};
constexpr int kTimedCards[] = {9, 2, 11, 6};
/// Long enough for any jump that needs nothing from the network.
constexpr auto kLongestLocalJump = 5s;
constexpr auto kQuiet = 1500ms;

/// Runs the main thread's events until the condition holds.
template <typename Predicate>
void await(Predicate holds, const char* what, Duration patience = 60s) {
    const TimePoint deadline = Clock::now() + patience;
    while (!holds()) {
        if (Clock::now() > deadline) {
            throw std::runtime_error(what);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// Lets the main thread run for that long.
void idle(Duration duration) {
    const TimePoint until = Clock::now() + duration;
    while (Clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// Lets the main thread run until the server has been asked for nothing for a while.
void awaitQuiet(const std::function<std::size_t()>& requests) {
    const TimePoint deadline = Clock::now() + 30s;
    for (std::size_t seen = requests(); Clock::now() < deadline;) {
        idle(kQuiet);
        if (const std::size_t now = requests(); now != seen) {
            seen = now;
        } else {
            return;
        }
    }
}

/// The interface off screen with the real back end and a player that decodes but shows nothing.
class Interface {
public:
    Interface() {
        ui().player.create({{"ao", "null"},
                            {"vo", "null"},
                            {"cache", "yes"},
                            {"cache-secs", "30"},
                            {"demuxer-max-bytes", "64MiB"},
                            {"keep-open", "yes"}});
        for (const char* name : {"time-pos", "duration", "pause", "eof-reached", "demuxer-cache-duration"}) {
            ui().player.observe(name);
        }
        backend_ = Must(app::Backend::New({.dataDir = home_.path()}, [this](const std::string& text) {
            const native::Event event(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
            QMetaObject::invokeMethod(
                &controller_, [this, event] { controller_.receive(event); }, Qt::QueuedConnection);
        }));
        native::SetHandler(std::bind_front(&app::Backend::dispatchAction, backend_.get()));
        ui().playback.startMetrics();
        QObject::connect(&ui().player, &native::Player::playbackRestarted, [this] { ++restarts_; });
    }

    ~Interface() {
        native::SetHandler({});
        backend_->Close();
    }

    native::Components& ui() { return controller_.components(); }

    /// Opens the target and waits until every card is ready with its picture.
    void open(const std::string& target, bool folder) {
        if (folder) {
            native::TovrelSendAction("local", {{"path", QString::fromStdString(path::Dir(target))}});
            await([&] { return !ui().browser.entries().isEmpty(); }, "no listing");
            native::TovrelSendAction("play", {{"path", QString::fromStdString(target)}});
        } else {
            native::TovrelSendAction("local", {{"path", QString::fromStdString(target)}});
        }
        const auto& cards = ui().seekPanel.seekCards();
        await(
            [&] {
                return cards.size() == 12 && std::ranges::all_of(cards, [](const native::TovrelSeekCard* card) {
                           return card->ready() && !card->preview().isNull();
                       });
            },
            "the cards did not get ready", 180s);
        ui().playback.setPaused(true);
    }

    /// Clicks the cards in turn, each once the reading has gone quiet, and times each until its picture.
    std::vector<double> jump(std::span<const int> cards) {
        std::vector<double> milliseconds;
        for (const int index : cards) {
            idle(kQuiet);
            const int restarts = restarts_;
            const TimePoint start = Clock::now();
            ui().seekPanel.seekCard(*ui().seekPanel.seekCards().at(index));
            await([&] { return restarts_ > restarts; }, "no picture after the jump");
            milliseconds.push_back(ToSeconds(Clock::now() - start) * 1000);
        }
        return milliseconds;
    }

    /// How many of the jumps showed no picture in time while the server was silent. Each starts once the reading has
    /// gone quiet, for the player cannot seek while a read of its own waits for the server.
    int unshown(std::span<const int> cards, Relay& relay, const std::function<std::size_t()>& requests) {
        int missing = 0;
        for (const int index : cards) {
            awaitQuiet(requests);
            relay.SetSilent(true);
            const int restarts = restarts_;
            ui().seekPanel.seekCard(*ui().seekPanel.seekCards().at(index));
            const TimePoint deadline = Clock::now() + kLongestLocalJump;
            while (restarts_ == restarts && Clock::now() < deadline) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            missing += restarts_ == restarts;
            relay.SetSilent(false);
            relay.Cut();
        }
        return missing;
    }

    std::vector<double> times() {
        std::vector<double> times;
        for (const int index : kTimedCards) {
            times.push_back(ui().seekPanel.seekCards().at(index)->moment());
        }
        return times;
    }

private:
    const TempFolder home_;
    native::TovrelController controller_;
    std::unique_ptr<app::Backend> backend_;
    int restarts_ = 0;
};

/// The player alone, on the same URL with the app's cache options, jumping to the same times.
std::vector<double> playerJumps(const std::string& url, const std::vector<double>& times) {
    native::Player player;
    player.create({{"ao", "null"},
                   {"vo", "null"},
                   {"cache", "yes"},
                   {"cache-secs", "30"},
                   {"demuxer-max-bytes", "64MiB"},
                   {"keep-open", "yes"},
                   {"pause", "yes"}});
    int restarts = 0;
    QObject::connect(&player, &native::Player::playbackRestarted, [&] { ++restarts; });
    player.command({"loadfile", QString::fromStdString(url)});
    await([&] { return restarts > 0; }, "the player did not start");
    std::vector<double> milliseconds;
    for (const double time : times) {
        idle(kQuiet);
        const int before = restarts;
        const TimePoint start = Clock::now();
        player.command({"seek", QString::number(time, 'f', 6), "absolute+exact"});
        await([&] { return restarts > before; }, "no picture after the player's jump");
        milliseconds.push_back(ToSeconds(Clock::now() - start) * 1000);
    }
    return milliseconds;
}

}  // namespace

BENCHMARK(SeekCardJump) {
    QApplication application = native::offscreenApplication();
    native::theme::apply(application);
    std::setlocale(LC_NUMERIC, "C");

    const TempFolder films;
    const std::string film = MakeVideo(films / "film.mkv", {.seconds = 240, .size = "1280x720", .rate = 30});
    const Nginx nginx(films.path());
    Relay relay(nginx.port(), kRoundTrip);
    const std::string url = fmt::format("http://127.0.0.1:{}/film.mkv", relay.port());

    std::vector<double> far;
    std::vector<double> times;
    int unshown = 0;
    {
        Interface window;
        window.open(url, false);
        // Whatever a jump needs must already be here: the server says nothing until the picture has shown.
        unshown = window.unshown(kSilentCards, relay, [&] { return nginx.Requests().size(); });
        far = window.jump(kTimedCards);
        times = window.times();
    }
    std::vector<double> local;
    {
        Interface window;
        window.open(film, true);
        local = window.jump(kTimedCards);
    }
    const std::vector<double> player = playerJumps(url, times);

    Report({.what = "Jump to a ready card, server 40 ms away",
            .unit = "ms",
            .figure = Percentile(far, 0.5),
            .peer = "local file",
            .peerFigure = Percentile(local, 0.5),
            .goal = AtMost(1.2)});
    Report({.what = "Jumps to a ready card that waited for the server",
            .unit = "jumps",
            .figure = static_cast<double>(unshown),
            .goal = AtMost(0)});
    Report({.what = "The same jump, server 40 ms away",
            .unit = "ms",
            .figure = Percentile(far, 0.5),
            .peer = "mpv",
            .peerFigure = Percentile(player, 0.5)});
}

}  // namespace tovrel::bench
