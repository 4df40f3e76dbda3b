/*
 * Joins one renderer, its audio strategy, a delivery manager and a control loop into a connection.
 * A preparation asks the manager for a session, for which inspect reads the renderer and probes
 * the file, and then offers the track to control_. The run task plays what was offered. All of it
 * hangs on scope_, and mu_ guards the latest prepared session, its query and the renderer's
 * actions.
 */
#include "app/outputs/SpeakerConnection.h"

#include "app/playback/Playback.h"
#include "delivery/Strategies.h"

namespace tovrel::app {

namespace {

// The same object serves as the strategy and for the audio effects, so the formats that
// readRenderer stores in it count for both.
delivery::Pipeline SpeakerPipeline(const std::shared_ptr<delivery::SpeakerAudio>& audio,
                                   decltype(delivery::Pipeline::inspect) inspect) {
    return {.audioEffects = audio, .inspect = std::move(inspect), .strategies = {audio}};
}

}  // namespace

// Members are built in the order of their declaration, so renderer_ and audio_ exist before
// manager_ and control_ use them. The callbacks capture this while later members such as mu_ do
// not exist yet, so none may be called before the constructor is done.
SpeakerConnection::SpeakerConnection(Parts parts, upnp::Device device, std::string output, std::string session,
                                     const Context& playback, SpeakerTiming timing)
    : parts_(parts),
      output_(std::move(output)),
      session_(std::move(session)),
      scope_(playback),
      renderer_(parts.client, std::move(device)),
      audio_(std::make_shared<delivery::SpeakerAudio>(parts.cache)),
      manager_(SpeakerPipeline(audio_, [this](const Context& context,
                                              const delivery::Source& source) { return inspect(context, source); }),
               [this](const Context&) { return renderer_.Listen(); }),
      control_(renderer_, parts.controlMu,
               {.emit = [this](std::string_view type, json::Object fields) { emit(type, std::move(fields)); },
                .discard = [this](std::uint64_t query) { manager_.Discard(query); }},
               timing) {}

SpeakerConnection::~SpeakerConnection() {
    // Cancelling first silences emit, so closing the manager sends no more events.
    cancel();
    manager_.Close();
}

void SpeakerConnection::run() {
    control_.run(context());
    // A connection that failed stays the current one until the next, but serves nothing more.
    manager_.Close();
}

void SpeakerConnection::emit(std::string_view type, json::Object fields) const {
    if (!context().Done()) {
        fields.Set("session", session_);
        fields.Set("output", output_);
        parts_.services.events.event(type, std::move(fields));
    }
}

Result<void> SpeakerConnection::readRenderer(const Context& context) {
    // The formats need no lock: they are written inside the one-time call that each inspection
    // passes first. The actions are also read by prepare on other tasks, so they are stored under
    // mu_, and only after the renderer has answered, to keep the lock short.
    TRY_ASSIGN(audio_->formats, renderer_.Formats(context));
    TRY_ASSIGN(auto actions, renderer_.Actions(context));
    const std::lock_guard lock(mu_);
    actions_ = std::move(actions);
    return {};
}

Result<delivery::Info> SpeakerConnection::inspect(const Context& context, const delivery::Source& source) {
    // Under the connection's own context: a preparation that is overtaken must not leave its cancellation behind.
    std::call_once(rendererRead_, [this] { rendererReadable_ = readRenderer(this->context()); });
    // After a failed first read, each later inspection on this connection returns the same error.
    TRY(rendererReadable_);
    // Taken after the renderer was read, so a slow speaker does not keep a media slot busy.
    TRY_ASSIGN(const auto slot, parts_.services.ffmpeg.TakeSlot(context));
    return delivery::Probe(parts_.cache.runner(), context, source);
}

void SpeakerConnection::prepare(const Request& request) {
    std::shared_ptr<SeekSession> seek;
    {
        const MainLock lock = parts_.services.Lock();
        seek = parts_.playback.seekLocked(lock);
    }
    // This connection belongs to one playback. If another has taken over, the request is dropped
    // without an event.
    if (!seek || seek->id() != session_) {
        return;
    }
    const delivery::Source source{
        .equalizer = request.equalizer,
        .store = &parts_.services.store,
        .file = seek->file(),
        .progress =
            [this, query = request.query](const std::string& text) {
                emit("upnp-progress", {{"query", query}, {"text", text}});
            },
        .bufferSeconds = 0,
        .position = [seek] { return seek->state().position; },
    };
    const auto session = request.replace ? manager_.Replace(context(), request.query, source)
                                         : manager_.Start(context(), request.query, source);
    if (!session) {
        // An overtaken preparation ends as cancelled, and that is not reported as an error.
        if (!session.error().Is(ErrorKind::Canceled) && !context().Done()) {
            emit("upnp-error",
                 {{"query", request.query}, {"replace", request.replace}, {"text", session.error().text()}});
        }
        return;
    }
    const delivery::Presentation& presentation = (*session)->presentation();
    SpeakerAbilities abilities;
    {
        const std::lock_guard lock(mu_);
        // Preparations may overlap and finish out of order. If query 7 finishes after query 8 has
        // stored its session, 7 < 8 holds and 7 leaves without an offer or an event. An equal
        // query passes and replaces the stored session.
        if (request.query < preparedQuery_) {
            return;
        }
        prepared_ = *session;
        preparedQuery_ = request.query;
        // Copied here because the offer and the event below are made without the lock.
        abilities = {.seek = actions_.contains("Seek"), .pause = actions_.contains("Pause")};
    }
    // The offer comes before the event. A load sent in answer to the event is ignored by the
    // control unless the track with its query is already there.
    control_.offer(request.query,
                   {.url = (*session)->url(),
                    .contentType = presentation.contentType,
                    .duration = presentation.duration,
                    .prepareSeek = presentation.prepareSeek},
                   abilities);
    emit("upnp-ready", {{"query", request.query},
                        {"replace", request.replace},
                        {"url", (*session)->url()},
                        {"duration", presentation.duration},
                        {"audio", true},
                        {"progressive", false},
                        {"default_subtitle", -1},
                        {"can_seek", abilities.seek},
                        {"can_pause", abilities.pause},
                        {"name", renderer_.device().name}});
}

}  // namespace tovrel::app
