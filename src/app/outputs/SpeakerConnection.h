#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/Request.h"
#include "app/Services.h"
#include "app/outputs/SpeakerControl.h"
#include "delivery/Manager.h"
#include "delivery/SpeakerAudio.h"

namespace tovrel::app {

class Playback;

/// One renderer playing the current playback: prepares the playing file for it through a delivery manager of its own,
/// and has a `SpeakerControl` play it there. Every event that it sends carries its `session` and `output`, and none
/// is sent once it has ended. It ends with its playback. Thread-safe.
class SpeakerConnection {
public:
    struct Parts {
        const Services& services;
        Playback& playback;
        upnp::Client& client;
        std::mutex& controlMu;
        delivery::Remux& cache;
    };

    SpeakerConnection(Parts parts, upnp::Device device, std::string output, std::string session,
                      const Context& playback, SpeakerTiming timing = {});
    ~SpeakerConnection();

    const std::string& output() const { return output_; }
    const Context& context() const { return scope_.context(); }
    void cancel() const { scope_.Cancel(); }

    /// The run task: loads, follows the controls and polls until the connection ends.
    void run();
    /// A preparation task for `upnp-prepare`: makes the playing file ready for the renderer and offers it.
    void prepare(const Request& request);
    /// `upnp-seek`, `upnp-pause`, `upnp-load`, `upnp-volume` and any other control. Never waits.
    void handle(const Request& request) { control_.handle(request); }
    void commit(std::uint64_t query) { manager_.Commit(query); }
    void discard(std::uint64_t query) { manager_.Discard(query); }

private:
    void emit(std::string_view type, json::Object fields) const;
    /// Reads what the renderer takes once, then probes the file.
    Result<delivery::Info> inspect(const Context& context, const delivery::Source& source);
    Result<void> readRenderer(const Context& context);

    const Parts parts_;
    const std::string output_;
    const std::string session_;
    CancelScope scope_;
    const upnp::Renderer renderer_;
    const std::shared_ptr<delivery::SpeakerAudio> audio_;
    delivery::Manager manager_;
    SpeakerControl control_;

    /// The renderer's formats and actions are read once; a failure is remembered for every later inspection.
    std::once_flag rendererRead_;
    Result<void> rendererReadable_;

    std::mutex mu_;
    delivery::SessionPointer prepared_;
    std::uint64_t preparedQuery_ = 0;
    std::set<std::string> actions_;
};

}  // namespace tovrel::app
