#include "native/Bridge.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <mutex>

#include "native/Action.h"
#include "native/Log.h"
#include "native/TovrelController.h"
#include "native/desktop/Application.h"
#include "native/desktop/ApplicationService.h"
#include "native/desktop/QuitSignals.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

/// Carries events to the controller's thread, and keeps those that come before there is a controller.
class Mailbox {
public:
    void post(Event event) {
        const std::lock_guard lock(mutex_);
        if (controller_) {
            deliver(std::move(event));
        } else {
            early_.push_back(std::move(event));
        }
    }

    void setController(TovrelController* controller) {
        const std::lock_guard lock(mutex_);
        controller_ = controller;
        for (Event& event : std::exchange(early_, {})) {
            deliver(std::move(event));
        }
    }

private:
    void deliver(Event event) {
        const auto receive = [controller = controller_, event = std::move(event)] { controller->receive(event); };
        QMetaObject::invokeMethod(controller_, receive, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    TovrelController* controller_ = nullptr;
    std::vector<Event> early_;
};

std::function<void(std::string_view)> actionHandler;
Mailbox mailbox;

}  // namespace

void SetHandler(std::function<void(std::string_view)> handler) {
    actionHandler = std::move(handler);
}

void GoAction(std::string_view action) {
    if (actionHandler) {
        actionHandler(action);
    }
}

void Emit(std::string_view event) {
    // Parsed on the sender's thread, so that a long listing costs the main thread little.
    const auto document = QJsonDocument::fromJson(QByteArray::fromRawData(event.data(), std::ssize(event)));
    if (document.isObject()) {
        mailbox.post(Event(document.object()));
    }
}

void Run(const RunOptions& options) {
    const auto application = createApplication();
    const QuitSignals quitSignals;
    const ApplicationService service;
    // A second start from a shell or a launcher hands its target to the app that runs, as the desktop itself would.
    const bool selfTest = !options.smoke.empty() || anySmokeScenarioArmed({});
    const QString initial = QString::fromStdString(options.initial);
    if (!selfTest && service.handOver(initial)) {
        return;
    }
    // The back end opens the launch target while OpenGL and the window come up, which takes longer than opening a
    // film over the network. What it answers waits for the controller.
    const bool initialSent = options.smoke.empty() && !initial.isEmpty();
    if (initialSent) {
        TovrelSendAction("ready");
        TovrelSendAction("local", {{"path", initial}});
    }
    prepareWindowing(*application);
    if (smokeTrue("TOVREL_SMOKE_RECORDING")) {
        logLine("Recording smoke: creating window");
    }
    TovrelController controller;
    mailbox.setController(&controller);
    QObject::connect(&service, &ApplicationService::activated, &controller, [&] { controller.open({}); });
    QObject::connect(&service, &ApplicationService::opened, &controller, &TovrelController::open);
    QObject::connect(&quitSignals, &QuitSignals::requested, &controller, &TovrelController::quit);
    controller.start({
        .initial = initial,
        .smoke = QString::fromStdString(options.smoke),
        .report = QString::fromStdString(options.report),
        .snapshot = QString::fromStdString(options.snapshot),
        .initialSent = initialSent,
    });
    QApplication::exec();
    controller.finish();
    mailbox.setController(nullptr);
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace tovrel::native
