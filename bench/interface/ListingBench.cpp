#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <cstdlib>

#include <fmt/core.h>

#include "app/Backend.h"
#include "bench/Bench.h"
#include "native/Action.h"
#include "native/Bridge.h"
#include "native/Desktop.h"
#include "native/TovrelController.h"
#include "native/desktop/Application.h"
#include "support/Must.h"

// The real window on a desktop of its own, with its back end, while a folder of 20,000 files is opened: the longest
// that the main thread is busy at a time, from the open until a second after the listing has arrived.
namespace tovrel::bench {

namespace {

constexpr int kFiles = 20'000;
constexpr int kTickMs = 2;
constexpr int kSettleMs = 1000;

}  // namespace

BENCHMARK(ListingInTheWindow) {
    const TempFolder media;
    for (int number = 0; number < kFiles; ++number) {
        media.Write(fmt::format("Track {:05}.mp3", number), "");
    }
    const native::Desktop desktop;
    ::setenv("DISPLAY", desktop.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const auto application = native::createApplication();
    native::prepareWindowing(*application);

    const TempFolder home;
    native::TovrelController controller;
    bool listed = false;
    const auto backend = Must(app::Backend::New({.dataDir = home.path()}, [&](const std::string& text) {
        const native::Event event(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
        QMetaObject::invokeMethod(
            &controller,
            [&, event] {
                controller.receive(event);
                listed = listed || (event.type() == "listing" && event.list("entries").size() == kFiles);
            },
            Qt::QueuedConnection);
    }));
    native::SetHandler(std::bind_front(&app::Backend::dispatchAction, backend.get()));
    controller.start({});

    QEventLoop loop;
    QElapsedTimer sinceTick;
    QElapsedTimer sinceListed;
    qint64 longest = 0;
    bool measuring = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (measuring) {
            longest = std::max(longest, sinceTick.elapsed());
        }
        sinceTick.restart();
        if (measuring && listed && !sinceListed.isValid()) {
            sinceListed.start();
        }
        // The rows are laid out and drawn after the listing has arrived.
        if (sinceListed.isValid() && sinceListed.elapsed() > kSettleMs) {
            loop.quit();
        }
    });
    tick.start(kTickMs);
    QTimer::singleShot(kSettleMs, [&] {
        measuring = true;
        sinceTick.restart();
        native::TovrelSendAction("local", {{"path", QString::fromStdString(media.path())}});
    });
    loop.exec();
    tick.stop();

    controller.quit();
    controller.finish();
    native::SetHandler({});
    backend->Close();
    Report({.what = "Longest hold of the main thread while 20,000 files are listed",
            .unit = "ms",
            .figure = static_cast<double>(longest),
            .goal = AtMost(100)});
}

}  // namespace tovrel::bench
