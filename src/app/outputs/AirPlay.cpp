/*
 * Prepares the playing file through a delivery manager and reports progress and outcome as events
 * tagged with session and query. A request is first matched against the current playback, then
 * turned into a source whose callbacks emit those events. The manager starts or replaces a session
 * under a context that ends with the playback or with life_, whichever comes first.
 */
#include "app/outputs/AirPlay.h"

#include "base/Path.h"
#include "delivery/Hls.h"
#include "delivery/Strategies.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

// The result keeps references to the cache, so the cache must outlive it. The class therefore
// declares cache_ before manager_.
delivery::Pipeline AirPlayPipeline(delivery::Remux& cache) {
    return {
        .audioEffects = std::make_shared<delivery::HLSRemux>(cache, true),
        .inspect = [&cache](const Context& context, const delivery::Source& source) -> Result<delivery::Info> {
            // The slot is held until the probe has returned, and failing to get one fails the
            // inspection.
            TRY_ASSIGN(const auto slot, cache.TakeMediaSlot(context));
            return delivery::Probe(cache.runner(), context, source);
        },
        .strategies = {std::make_shared<delivery::DirectAudio>(), std::make_shared<delivery::Direct>(),
                       std::make_shared<delivery::HLSRemux>(cache, false)},
    };
}

}  // namespace

AirPlay::AirPlay(const Services& services, const Playback& playback, const Context& life,
                 delivery::ListenFactory listen)
    : services_(services),
      playback_(playback),
      life_(life),
      cache_(services.ffmpeg, path::Join(services.cache, "airplay")),
      manager_(AirPlayPipeline(cache_), std::move(listen)) {}

void AirPlay::prepare(const Request& request) {
    if (request.query == 0) {
        return;
    }
    std::shared_ptr<SeekSession> seek;
    {
        // The main lock covers the lookup alone. The preparation below can take long and must not
        // hold up others who need the lock.
        const MainLock lock = services_.Lock();
        seek = playback_.seekLocked(lock);
        if (services_.load.preparing) {
            return;  // a torrent's start-up
        }
    }
    // The playback has changed or ended since the request was sent, so its answer would concern
    // nobody and none is sent.
    if (!seek || seek->id() != request.session) {
        return;
    }
    // Copies the request, because the callbacks built on this go into the source and must not
    // depend on the caller's object.
    const auto emit = [this, request](std::string_view type, json::Object fields) {
        fields.Set("session", request.session);
        fields.Set("query", request.query);
        services_.events.event(type, std::move(fields));
    };
    const auto fail = [emit, replace = request.replace](const Error& error) {
        emit("airplay-error", {{"text", error.text()}, {"replace", replace}});
    };
    // The position is read whenever it is asked for, not fixed now. The captured pointer keeps the
    // seek session alive for that.
    const delivery::Source source{
        .equalizer = request.equalizer,
        .store = &services_.store,
        .file = seek->file(),
        .progress =
            [emit](const std::string& line) {
                emit("airplay-progress", {{"text", line}});
            },
        .bufferSeconds = request.enabled ? 120.0 : 30.0,
        .position = [seek] { return seek->state().position; },
        .failed = fail,
    };
    auto scope = std::make_shared<CancelScope>(seek->context());
    scope->EndWith(life_);
    {
        const std::lock_guard guard(mu_);
        // The scopes must outlive this call, since a session goes on under its context. Those that
        // have ended are dropped at the next preparation, which keeps the list from growing with
        // each playback.
        std::erase_if(scopes_, [](const auto& kept) { return kept->context().Done(); });
        scopes_.push_back(scope);
    }
    const auto session = request.replace ? manager_.Replace(scope->context(), request.query, source)
                                         : manager_.Start(scope->context(), request.query, source);
    if (!session) {
        // A cancelled preparation was overtaken or stopped on purpose, so it is no error to show.
        if (!session.error().Is(ErrorKind::Canceled)) {
            fail(session.error());
        }
        return;
    }
    const delivery::Presentation& presentation = (*session)->presentation();
    emit("airplay-ready", {{"url", (*session)->url()},
                           {"content_type", presentation.contentType},
                           {"mode", presentation.mode},
                           {"default_subtitle", presentation.defaultSubtitle},
                           {"duration", presentation.duration},
                           {"progressive", presentation.progressive},
                           {"audio", presentation.audioOnly},
                           {"replace", request.replace}});
}

void AirPlay::stop(std::uint64_t query) {
    // Zero means no query, as in prepare.
    if (query != 0) {
        manager_.Stop(query);
    }
}

}  // namespace tovrel::app
