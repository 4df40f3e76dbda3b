#pragma once

#include <map>
#include <memory>

#include "native/Components.h"
#include "native/LaunchOptions.h"

namespace tovrel::native {

class SmokeHarness;

/// Starts the interface, routes the back end's events to its components, and quits. The components own all state.
class TovrelController : public QObject {
public:
    TovrelController();
    ~TovrelController() override;

    /// Shows the window, starts the self-tests that are armed and, once the event loop runs, opens the launch target
    /// if there is one.
    void start(const LaunchOptions& launch);
    /// Opens what the desktop hands over, local files as `file:` URLs, and brings the window to the front.
    void open(const QStringList& urls);
    /// Hands an event to the components that listen to its type. Each drops what answers an older request of its own.
    void receive(const Event& event);
    /// Ends the event loop; while clip exports run, once the last has ended.
    void quit();
    /// After the event loop has ended.
    void finish();

    /// For tests that drive the interface without a window on screen.
    Components& components() { return ui_; }

private:
    void routeEvents();
    void connectComponents();

    void route(const QString& type, std::function<void(const Event&)> listener);
    template <typename Component>
    void route(const QString& type, Component& component, void (Component::*receiver)(const Event&)) {
        route(type, std::bind_front(receiver, &component));
    }

    Components ui_;
    std::unique_ptr<SmokeHarness> smoke_;
    std::multimap<QString, std::function<void(const Event&)>> routes_;
    /// `update-started` has been sent, which happens once in a process.
    bool updateStartupAcknowledged_ = false;
};

}  // namespace tovrel::native
