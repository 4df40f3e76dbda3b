#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Request.h"
#include "app/Services.h"
#include "app/outputs/SpeakerConnection.h"
#include "base/TaskGroup.h"
#include "delivery/Remux.h"
#include "upnp/Client.h"
#include "upnp/Device.h"

namespace tovrel::app {

class Playback;

/// The network speakers: finds renderers, and runs at most one connection, which plays the current playback on one
/// of them. `handle` takes every `upnp-*` action on the main thread and never waits for a renderer.
class SpeakerSystem {
public:
    struct Options {
        upnp::Limits limits;
        SpeakerTiming timing;
    };

    SpeakerSystem(const Services& services, Playback& playback, Options options = {});
    ~SpeakerSystem() { close(); }

    void handle(const Request& request);
    /// Ends the search and the connection, and waits for every task. Later searches and connections do nothing.
    void close();

private:
    void discover(const Request& request);
    void open(const Request& request);
    /// Null unless the action's `output` is the connection's.
    std::shared_ptr<SpeakerConnection> current(const Request& request);
    /// Ends the connection, and lets go of it on a task.
    void retire(std::shared_ptr<SpeakerConnection> connection);
    void startPreparation(const std::shared_ptr<SpeakerConnection>& connection, const Request& request);

    const Services& services_;
    Playback& playback_;
    const Options options_;
    upnp::Client client_;
    delivery::Remux cache_;
    /// Held for whatever changes a renderer, by every connection.
    std::mutex controlMu_;

    std::mutex mu_;
    std::map<std::string, upnp::Device> devices_;
    std::optional<CancelScope> scan_;
    std::shared_ptr<SpeakerConnection> connection_;
    bool closed_ = false;

    TaskGroup tasks_;
};

/// The renderers that `upnp-discover` lists: found by SSDP, or the one test renderer that `testRenderer` names.
Result<std::vector<upnp::Device>> discoverSpeakers(const Context& context, upnp::Client& client,
                                                   const std::string& testRenderer);

}  // namespace tovrel::app
