#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Request.h"
#include "app/Services.h"
#include "app/playback/Playback.h"
#include "delivery/Manager.h"
#include "delivery/Remux.h"

namespace tovrel::app {

/// Prepares the playing file for an AirPlay receiver and serves it on the local network: the `airplay-*` actions.
class AirPlay {
public:
    /// Preparations and sessions end with `life` at the latest. `listen` stands in for the local network's listener.
    AirPlay(const Services& services, const Playback& playback, const Context& life,
            delivery::ListenFactory listen = {});

    /// Answers with `airplay-progress` and then `airplay-ready` or `airplay-error`. Runs on the caller's task.
    void prepare(const Request& request);
    /// Never wait for a preparation.
    void commit(std::uint64_t query) { manager_.Commit(query); }
    void discard(std::uint64_t query) { manager_.Discard(query); }
    /// Runs on a task.
    void stop(std::uint64_t query);
    /// Ends every session, and waits for the preparations.
    void Close() { manager_.Close(); }

private:
    const Services& services_;
    const Playback& playback_;
    const Context life_;
    /// The contexts of the sessions: each ends with its playback or with `life_`.
    std::mutex mu_;
    std::vector<std::shared_ptr<CancelScope>> scopes_;
    delivery::Remux cache_;
    delivery::Manager manager_;
};

}  // namespace tovrel::app
