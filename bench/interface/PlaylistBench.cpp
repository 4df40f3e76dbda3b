#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMimeData>
#include <QTimer>
#include <clocale>
#include <cstdlib>

#include <fmt/core.h>

#include "app/Backend.h"
#include "bench/Bench.h"
#include "native/Action.h"
#include "native/Bridge.h"
#include "native/Components.h"
#include "native/Desktop.h"
#include "support/Media.h"
#include "support/Must.h"

namespace tovrel::bench {
namespace {

using native::Components;
using native::Event;

constexpr int kItems = 2000;
constexpr int kBlock = 500;
constexpr int kMoves = 6;
/// How long inspection goes on after each change while the main thread is watched.
constexpr qint64 kSettlingMilliseconds = 1500;

/// Runs the event loop until the condition holds, and notes the longest time that the main thread did not come back
/// to it. The watch ticks every millisecond, so that any longer hold shows as a gap between two ticks.
class MainThreadWatch {
public:
    MainThreadWatch() {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] { longest_ = std::max(longest_, sinceLastTick_.restart()); });
        sinceLastTick_.start();
        tick_.start(1);
    }

    template <typename Predicate>
    void runUntil(Predicate holds, qint64 atLeastMilliseconds = 0) {
        QElapsedTimer running;
        running.start();
        while (!holds() || running.elapsed() < atLeastMilliseconds) {
            if (running.elapsed() > 60'000) {
                Abort("the playlist did not settle");
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }

    qint64 longest() const { return longest_; }

private:
    QTimer tick_;
    QElapsedTimer sinceLastTick_;
    qint64 longest_ = 0;
};

BENCHMARK(PlaylistOnTheMainThread) {
    const native::Desktop desktop;
    ::setenv("DISPLAY", desktop.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static char program[] = "tovrel-bench";
    static char* arguments[] = {program};
    int count = 1;
    QApplication application(count, arguments);
    std::setlocale(LC_NUMERIC, "C");
    native::theme::apply(application);

    // The items are real videos, which inspection describes while the list changes.
    const TempFolder media;
    const std::string video = MakeVideo(media / "original.mp4", {.seconds = 2});
    QJsonArray paths;
    for (int number = 0; number < kItems; ++number) {
        const std::string path = media / fmt::format("Film {:04}.mp4", number);
        std::ignore = ::link(video.c_str(), path.c_str());
        paths.append(QString::fromStdString(path));
    }

    Components ui;
    ui.window.show();
    ui.playlist.showPlaylist();
    const TempFolder home;
    const auto backend = Must(app::Backend::New({.dataDir = home.path()}, [&ui](const std::string& text) {
        const Event event(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
        const auto receive = [&ui, event] {
            if (event.type() == "playlist") {
                ui.playlist.receivePlaylist(event);
            } else if (event.type() == "playlist-item") {
                ui.playlist.receivePlaylistItem(event);
            }
        };
        QMetaObject::invokeMethod(&ui.playlist, receive, Qt::QueuedConnection);
    }));
    native::SetHandler(std::bind_front(&app::Backend::dispatchAction, backend.get()));

    // The first frame loads fonts and symbols, which has nothing to do with the playlist.
    {
        MainThreadWatch warmUp;
        warmUp.runUntil([] { return true; }, 1000);
    }
    MainThreadWatch watch;
    const native::PlaylistModel& model = ui.playlist.model();
    native::TovrelSendAction("playlist-add", {{"paths", paths}, {"index", 0}});
    watch.runUntil([&] { return model.rowCount() == kItems; }, kSettlingMilliseconds);

    for (int move = 0; move < kMoves; ++move) {
        // The block is dragged as a hand would, from the middle to the end and back.
        const int first = move % 2 == 0 ? 200 : kItems - kBlock;
        const QString firstId = model.items().at(first).id;
        QStringList ids;
        for (int row = first; row < first + kBlock; ++row) {
            ids.append(model.items().at(row).id);
        }
        QMimeData drag;
        drag.setData(native::PlaylistModel::kDragType, ids.join('\n').toUtf8());
        const int destination = move % 2 == 0 ? kItems : 0;
        ui.playlist.acceptDrop(drag, native::DragOrigin::Playlist, destination);
        watch.runUntil([&] { return model.rowOf(firstId) != first; }, kSettlingMilliseconds);
    }
    native::SetHandler({});
    backend->Close();

    Report({.what = "Add 2,000 playlist items and move blocks of 500, longest hold of the main thread",
            .unit = "ms",
            .figure = static_cast<double>(watch.longest()),
            .goal = AtMost(100)});
}

}  // namespace
}  // namespace tovrel::bench
