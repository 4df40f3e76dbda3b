/*
 * Turns speaker actions into work on a task group, so that the caller does not wait for the
 * network. A search fills the device map, an opening prepare looks its device up there and
 * replaces the connection, and the other actions reach that connection only when their output
 * matches. `mu_` guards the map, the search scope, the connection and the closed flag.
 */
#include "app/outputs/SpeakerSystem.h"

#include <cstdlib>

#include "app/playback/Playback.h"
#include "base/Path.h"
#include "http/Url.h"
#include "upnp/Discover.h"

namespace tovrel::app {

namespace {

constexpr char kTestRendererVariable[] = "TOVREL_SMOKE_UPNP_URL";

std::string TestRenderer() {
    const char* value = std::getenv(kTestRendererVariable);
    // `getenv` gives null for an unset variable, and a `std::string` must not be built from null.
    return value ? value : "";
}

}  // namespace

Result<std::vector<upnp::Device>> discoverSpeakers(const Context& context, upnp::Client& client,
                                                   const std::string& testRenderer) {
    if (testRenderer.empty()) {
        return upnp::Discover(context, client);
    }
    const auto url = http::Url::Parse(testRenderer);
    // A value that is set but not acceptable fails the search instead of falling back to
    // discovery.
    if (!url || !url->IsHttp() || !http::IsLoopbackAddress(url->Hostname())) {
        return Fail("invalid test renderer");
    }
    TRY_ASSIGN(auto device, upnp::Fetch(context, client, testRenderer));
    return std::vector<upnp::Device>{std::move(device)};
}

SpeakerSystem::SpeakerSystem(const Services& services, Playback& playback, Options options)
    : services_(services),
      playback_(playback),
      options_(options),
      client_(options.limits),
      cache_(services.ffmpeg, path::Join(services.cache, "speakers")) {}

void SpeakerSystem::handle(const Request& request) {
    const std::string& action = request.action;
    if (action == "upnp-discover") {
        discover(request);
        return;
    }
    // Handled before the lookup below, which would drop the request when no connection is open
    // yet. A prepare with `replace` goes to the existing connection instead.
    if (action == "upnp-prepare" && !request.replace) {
        open(request);
        return;
    }
    auto connection = current(request);
    if (!connection) {
        return;
    }
    if (action == "upnp-prepare") {
        startPreparation(connection, request);
    } else if (action == "upnp-commit") {
        connection->commit(request.query);
    } else if (action == "upnp-discard") {
        connection->discard(request.query);
    } else if (action == "upnp-stop") {
        {
            const std::lock_guard lock(mu_);
            // The lock was released after the lookup, so the member is cleared only if it still
            // holds this connection.
            if (connection_ == connection) {
                connection_.reset();
            }
        }
        // Moved, so that the reference held here cannot be the last one and destroy the connection
        // on this thread.
        retire(std::move(connection));
    } else {
        connection->handle(request);
    }
}

void SpeakerSystem::close() {
    {
        const std::lock_guard lock(mu_);
        // The destructor calls this again after an explicit close, and the second call ends here.
        if (closed_) {
            return;
        }
        closed_ = true;
        scan_.reset();
        if (connection_) {
            connection_->cancel();
            connection_.reset();
        }
    }
    // `mu_` must be free by now: a search task takes it to store its devices, and waiting for that
    // task with the lock held would deadlock.
    tasks_.Cancel();
    tasks_.Wait();
}

void SpeakerSystem::discover(const Request& request) {
    const std::lock_guard lock(mu_);
    if (closed_) {
        return;
    }
    scan_.emplace(tasks_.context());
    tasks_.Spawn([this, context = scan_->context(), query = request.query] {
        auto found = discoverSpeakers(context, client_, TestRenderer());
        // A canceled search sends no event, not even an error, and leaves the device map as it
        // was.
        if (context.Done()) {
            return;
        }
        json::Array listed;
        {
            const std::lock_guard lock(mu_);
            // A failed search empties the map too. Its event carries an empty list with the error
            // text, and opening a speaker then fails until a search finds it again.
            devices_.clear();
            for (const upnp::Device& device : found ? *found : std::vector<upnp::Device>()) {
                devices_[device.id] = device;
                listed.push_back(upnp::ToJson(device));
            }
        }
        json::Object event{{"query", query}, {"devices", std::move(listed)}};
        if (!found) {
            event.Set("text", found.error().text());
        }
        services_.events.event("upnp-devices", std::move(event));
    });
}

void SpeakerSystem::open(const Request& request) {
    std::unique_lock lock(mu_);
    if (closed_) {
        return;
    }
    const auto device = devices_.find(request.item);
    if (device == devices_.end()) {
        lock.unlock();
        services_.events.event("upnp-error", {{"output", request.output},
                                              {"query", request.query},
                                              {"session", request.session},
                                              {"text", "Speaker is no longer available. Refresh the speaker list."}});
        return;
    }
    Context playback;
    {
        // The main lock is taken while `mu_` is held. Code that holds the main lock must therefore
        // not go on to take `mu_`, or the two could deadlock.
        const MainLock mainLock = services_.Lock();
        const auto seek = playback_.seekLocked(mainLock);
        // A request for a playback that is no longer current, or one that comes while a load is
        // being prepared, is dropped without an event.
        if (!seek || seek->id() != request.session || services_.load.preparing) {
            return;
        }
        playback = seek->context();
    }
    if (connection_) {
        retire(std::move(connection_));
    }
    connection_ =
        std::make_shared<SpeakerConnection>(SpeakerConnection::Parts{services_, playback_, client_, controlMu_, cache_},
                                            device->second, request.output, request.session, playback, options_.timing);
    // The task owns a reference, so the connection outlives its replacement in `connection_`.
    // `run` and the first `prepare` are separate tasks and may overlap.
    tasks_.Spawn([connection = connection_] { connection->run(); });
    startPreparation(connection_, request);
}

void SpeakerSystem::retire(std::shared_ptr<SpeakerConnection> connection) {
    connection->cancel();
    // Its end closes its server, which the main thread must not wait for.
    tasks_.Spawn([connection = std::move(connection)] {});
}

std::shared_ptr<SpeakerConnection> SpeakerSystem::current(const Request& request) {
    // The caller gets its own reference, which keeps the connection alive after the lock is
    // released.
    const std::lock_guard lock(mu_);
    return connection_ && connection_->output() == request.output ? connection_ : nullptr;
}

void SpeakerSystem::startPreparation(const std::shared_ptr<SpeakerConnection>& connection, const Request& request) {
    // The request is copied, because the task can outlive the caller's.
    tasks_.Spawn([connection, request] { connection->prepare(request); });
}

}  // namespace tovrel::app
