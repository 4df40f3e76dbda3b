/*
 * Turns transport, volume and mute controls into SOAP calls on one device and its text answers
 * into typed results. The transport methods go through CallTransport and the volume and mute ones
 * through CallRendering, which put the fixed leading arguments in front and hand over to Call. An
 * acknowledged action has not necessarily taken effect, so callers follow it with WaitState, which
 * polls State. The two functions at the end sort errors by their Fault detail, which decides how
 * Load goes on after a failed seek.
 */
#include "upnp/Renderer.h"

#include <fmt/core.h>

#include <algorithm>

#include "base/Text.h"
#include "base/Xml.h"
#include "platform/Route.h"
#include "upnp/Time.h"

namespace tovrel::upnp {

namespace {

// Fault codes stay the text of the errorCode element, so they are compared as strings.
constexpr std::string_view kTransitionNotAvailable = "701";
constexpr std::string_view kIllegalSeekTarget = "711";
/// What some media centres answer to a seek in a track that they have not begun to play.
constexpr std::string_view kActionFailed = "501";
constexpr std::int64_t kFullVolume = 100;

// The match is exact. Any other text, including the empty one of a missing element, gives Unknown,
// which counts as neither playing nor idle, so a wait for either goes on polling.
TransportState ParseTransportState(std::string_view text) {
    constexpr std::pair<std::string_view, TransportState> kNames[] = {
        {"NO_MEDIA_PRESENT", TransportState::NoMediaPresent}, {"STOPPED", TransportState::Stopped},
        {"TRANSITIONING", TransportState::Transitioning},     {"PLAYING", TransportState::Playing},
        {"PAUSED_PLAYBACK", TransportState::PausedPlayback},
    };
    for (const auto& [name, state] : kNames) {
        if (name == text) {
            return state;
        }
    }
    return TransportState::Unknown;
}

}  // namespace

Result<std::vector<std::string>> Renderer::Formats(const Context& context) const {
    // The values are not const because operator[] adds an empty string for a missing element. An
    // answer without a Sink thus ends in the error below.
    TRY_ASSIGN(Values values, Call(context, client_, device_.connection, "GetProtocolInfo", {}));
    std::vector<std::string> formats;
    // "http-get:*:audio/MPEG:*" gives "audio/mpeg". More than four parts are accepted, since the
    // details may contain colons themselves.
    for (const std::string_view entry : Split(values["Sink"], ",")) {
        // protocol:network:type:details
        if (const auto parts = Split(entry, ":"); parts.size() >= 4 && EqualIgnoringCase(parts[0], "http-get")) {
            formats.push_back(ToLower(parts[2]));
        }
    }
    if (formats.empty()) {
        return Fail("speaker advertises no HTTP audio formats");
    }
    return formats;
}

// This is a plain GET of the service description and not a SOAP call, so the status is checked
// here.
Result<std::set<std::string>> Renderer::Actions(const Context& context) const {
    TRY_ASSIGN(const Answer answer, client_.Get(context, device_.transport.description));
    if (answer.status != 200) {
        return Fail(fmt::format("speaker service description HTTP {}", answer.status));
    }
    // A document over the limit is cut before parsing, whereas ReadAnswer refuses one by its size.
    TRY_ASSIGN(const xml::Element root, xml::Parse(std::string_view(answer.body).substr(0, kDocumentLimit)));
    std::set<std::string> names;
    for (const xml::Element& action : root["actionList"].children) {
        if (action.name == "action") {
            names.insert(action["name"].text);
        }
    }
    return names;
}

// Drops the values of the answer and keeps only success or failure. InstanceID is added further
// down, so callers must not pass it.
Result<void> Renderer::Action(const Context& context, const std::string& name, std::vector<Argument> arguments) const {
    TRY(CallTransport(context, name, std::move(arguments)));
    return {};
}

Result<void> Renderer::Play(const Context& context) const {
    return Action(context, "Play", {{"Speed", "1"}});
}

Result<void> Renderer::Pause(const Context& context) const {
    return Action(context, "Pause");
}

Result<void> Renderer::Stop(const Context& context) const {
    return Action(context, "Stop");
}

Result<void> Renderer::Seek(const Context& context, double seconds) const {
    // The target counts from the start of the track, so 125.5 is sent as "00:02:05.500".
    return Action(context, "Seek", {{"Unit", "REL_TIME"}, {"Target", Time(seconds)}});
}

// Two requests make up one state, so the track may change between them, and a failure of either
// fails the whole. Missing elements become an unknown transport state, zero times or an empty URI.
Result<State> Renderer::State(const Context& context) const {
    TRY_ASSIGN(Values transport, CallTransport(context, "GetTransportInfo"));
    TRY_ASSIGN(Values position, CallTransport(context, "GetPositionInfo"));
    return upnp::State{.transport = ParseTransportState(transport["CurrentTransportState"]),
                       .position = ParseTime(position["RelTime"]),
                       .duration = ParseTime(position["TrackDuration"]),
                       .uri = position["TrackURI"]};
}

// Reads once before the first sleep and sets no time limit of its own. A failed read ends the wait
// at once and is not retried.
Result<State> Renderer::WaitState(const Context& context, const std::function<bool(const upnp::State&)>& holds) const {
    while (true) {
        auto state = State(context);
        if (!state || holds(*state)) {
            return state;
        }
        TRY(context.Sleep(limits().statePoll));
    }
}

Result<State> Renderer::WaitState(const Context& context, const std::function<bool(const upnp::State&)>& holds,
                                  Duration patience) const {
    const TimePoint end = Clock::now() + patience;
    // Time running out counts as the predicate holding, so success does not tell which of the two
    // happened, and callers test the returned state again. The clock is looked at only after a
    // read: a patience of 0 still gives one state, and the wait may overrun by a poll and a
    // request.
    return WaitState(context, [&](const upnp::State& state) { return holds(state) || Clock::now() >= end; });
}

Result<int> Renderer::Volume(const Context& context) const {
    TRY_ASSIGN(Values values, CallRendering(context, "GetVolume"));
    // A missing element is an empty text and fails here as well. The range is not checked, so the
    // number is passed on as the device reports it.
    const auto volume = ParseNumber<int>(values["CurrentVolume"]);
    if (!volume) {
        return Fail(Error::WithDetail("speaker returned an invalid volume", UnreadableVolume{}));
    }
    return *volume;
}

Result<void> Renderer::SetVolume(const Context& context, std::int64_t volume) const {
    // 130 is sent as 100 and -5 as 0.
    const auto desired = std::clamp<std::int64_t>(volume, 0, kFullVolume);
    TRY(CallRendering(context, "SetVolume", {{"DesiredVolume", std::to_string(desired)}}));
    return {};
}

Result<bool> Renderer::Muted(const Context& context) const {
    TRY_ASSIGN(Values values, CallRendering(context, "GetMute"));
    const std::string& mute = values["CurrentMute"];
    const bool muted = mute == "1" || mute == "true";
    // An unclear answer must not pass for "not muted": StartMuted later puts this value back, and
    // gives up before muting if it cannot be read.
    if (!muted && mute != "0" && mute != "false") {
        return Fail("speaker returned an invalid mute state");
    }
    return muted;
}

Result<void> Renderer::SetMuted(const Context& context, bool muted) const {
    TRY(CallRendering(context, "SetMute", {{"DesiredMute", muted ? "1" : "0"}}));
    return {};
}

Result<http::Listener> Renderer::Listen() const {
    TRY_ASSIGN(const http::Url location, http::Url::Parse(device_.location));
    // A URL without a port means 80, the default of HTTP, and the route lookup is given a port in
    // either case.
    const std::string port = location.Port().empty() ? "80" : location.Port();
    TRY_ASSIGN(const std::string address, platform::LocalAddressToward(location.Hostname(), port));
    return http::Listener::Open(address);
}

Result<Values> Renderer::CallTransport(const Context& context, const std::string& name,
                                       std::vector<Argument> arguments) const {
    // UPnP expects arguments in the order of the service description, and Envelope writes them in
    // the order of the vector, so InstanceID has to go in front.
    arguments.insert(arguments.begin(), Argument{"InstanceID", "0"});
    return Call(context, client_, device_.transport, name, arguments);
}

Result<Values> Renderer::CallRendering(const Context& context, const std::string& name,
                                       std::vector<Argument> arguments) const {
    arguments.insert(arguments.begin(), {Argument{"InstanceID", "0"}, Argument{"Channel", "Master"}});
    return Call(context, client_, device_.rendering, name, arguments);
}

// An error without a Fault, such as a lost connection or a bare HTTP status, is no refusal, so
// Load returns it instead of trying the muted start.
bool IsSeekRefusal(const Error& error) {
    const auto* fault = error.As<Fault>();
    return fault && (fault->code == kTransitionNotAvailable || fault->code == kIllegalSeekTarget ||
                     fault->code == kActionFailed);
}

bool IsSeekFault(const Error& error) {
    const auto* fault = error.As<Fault>();
    // Comparing the text rules out errors that were wrapped or joined with another, as RestoreMute
    // does when the mute state cannot be put back either. Changing the wording in FaultText alone
    // is harmless, because both sides use it.
    return fault && fault->action == "Seek" && error.text() == FaultText(*fault);
}

}  // namespace tovrel::upnp
