/*
 * Runs the editor, a player with null outputs and a real back end in one process, and counts
 * repaints during a synthetic drag. Actions leave the interface through the bridge's handler, and
 * the answers come back as JSON text, queued onto the editor's thread. A single timer moves the
 * pointer and looks for new curves, so the figure covers the whole round trip.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QTimer>
#include <clocale>
#include <cmath>

#include "app/Backend.h"
#include "bench/Bench.h"
#include "equalizer/Preset.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/equalizer/Equalizer.h"
#include "native/player/Player.h"
#include "native/widgets/Theme.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/TempFolder.h"

// The equalizer's editor with the most bands that it takes, one of them dragged as a person drags: the curves that
// come back from the back end while the pointer moves, each painted as it arrives.
namespace tovrel::bench {

namespace {

constexpr int kBands = 16;
constexpr int kPointerEventsPerSecond = 120;
constexpr double kDragSeconds = 3;

}  // namespace

BENCHMARK(EqualizerDrag) {
    QApplication application = native::offscreenApplication();
    native::theme::apply(application);
    // Must follow the application object, which on Unix takes up the user's locale; a decimal
    // comma there would upset C number parsing.
    std::setlocale(LC_NUMERIC, "C");

    const TempFolder home;
    equalizer::Settings settings{.enabled = true};
    for (int band = 0; band < kBands; ++band) {
        // The second value grows from 30 at band 0 to about 13,137 at band 15.
        settings.points.push_back({equalizer::Kind::Bell, 30 * std::pow(1.5, band), band % 2 ? 4.0 : -4.0, 1.4});
    }
    // Saved before the back end opens the same folder, since the wait below ends only once the
    // view holds all 16 points.
    Must(equalizer::Save(home / ".tovrel-eq", settings));

    native::Player player;
    player.create({{"ao", "null"}, {"vo", "null"}});
    player.command({"loadfile", QString::fromStdString(MakeAudio(home / "tone.flac", 60))});
    native::Equalizer equalizer(player);
    const auto backend = Must(app::Backend::New({.dataDir = home.path()}, [&](const std::string& text) {
        const native::Event event(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
        // Queued, so the editor is touched only from its own event loop; the event is captured by
        // value because the local one is gone by then.
        QMetaObject::invokeMethod(
            &equalizer, [&equalizer, event] { equalizer.receiveEqualizer(event); }, Qt::QueuedConnection);
    }));
    native::SetHandler(std::bind_front(&app::Backend::dispatchAction, backend.get()));
    equalizer.showEqualizer();
    equalizer.requestEqualizer();
    while (equalizer.equalizerWindow()->equalizerView.points().size() < kBands) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    native::TovrelEqualizerView& view = equalizer.equalizerWindow()->equalizerView;
    const QPointF handle = view.graph().locationForPoint(view.points()[kBands / 2]);
    const auto mouse = [&](QEvent::Type type, QPointF location) {
        QMouseEvent event(type, location, location, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };

    mouse(QEvent::MouseButtonPress, handle);
    QJsonObject shown = equalizer.equalizerCurve();
    int redraws = 0;
    QElapsedTimer elapsed;
    QEventLoop loop;
    QTimer pointer;
    pointer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        // Curves that arrive between two ticks count as one redraw, so the figure cannot exceed
        // the tick rate.
        if (equalizer.equalizerCurve() != shown) {
            shown = equalizer.equalizerCurve();
            // Paints before it returns, where update() would defer and merge paints.
            view.repaint();
            ++redraws;
        }
        const double seconds = static_cast<double>(elapsed.elapsed()) / 1000;
        if (seconds >= kDragSeconds) {
            loop.quit();
            return;
        }
        // Offsets start from the handle's first place, not the last move, so the path stays an
        // ellipse, one turn in about 1.6 s.
        mouse(QEvent::MouseMove, handle + QPointF(80 * std::sin(4 * seconds), 40 * std::cos(4 * seconds)));
    });
    elapsed.start();
    // Integer division gives 8 ms, so up to 125 ticks a second.
    pointer.start(1000 / kPointerEventsPerSecond);
    loop.exec();
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000;
    mouse(QEvent::MouseButtonRelease, handle);

    // The handler holds a bare pointer to the back end, so it is cleared before the back end
    // closes.
    native::SetHandler({});
    backend->Close();
    Report({.what = "Redraw the equalizer while one of 16 bands is dragged",
            .unit = "/s",
            .figure = redraws / seconds,
            .goal = AtLeast(55)});
}

}  // namespace tovrel::bench
