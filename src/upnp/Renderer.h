#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "http/Listener.h"
#include "upnp/Client.h"
#include "upnp/Soap.h"

namespace tovrel::upnp {

enum class TransportState { Unknown, NoMediaPresent, Stopped, Transitioning, Playing, PausedPlayback };

/// What a renderer says that it is doing.
struct State {
    bool IsPlaying() const { return transport == TransportState::Playing; }
    bool IsIdle() const { return transport == TransportState::Stopped || transport == TransportState::NoMediaPresent; }
    /// As after the end of a track on some renderers. A position that is reported then belongs to no track.
    bool IsIdleWithoutTrack() const { return IsIdle() && uri.empty(); }
    /// Some renderers name no track at all, which says nothing against ours.
    bool HasOtherTrackThan(const std::string& url) const { return !uri.empty() && uri != url; }

    TransportState transport = TransportState::Unknown;
    double position = 0;
    double duration = 0;
    std::string uri;
};

/// The controls of one device. Each call waits for the device's answer, not for its effect. Thread-safe.
class Renderer {
public:
    Renderer(Client& client, Device device) : client_(client), device_(std::move(device)) {}

    const Device& device() const { return device_; }
    const Limits& limits() const { return client_.limits(); }

    /// The MIME types that the device plays over HTTP, in lower case. Never empty.
    Result<std::vector<std::string>> Formats(const Context& context) const;
    /// The names of the transport actions that the device has.
    Result<std::set<std::string>> Actions(const Context& context) const;

    /// Any action of the transport service.
    Result<void> Action(const Context& context, const std::string& name, std::vector<Argument> arguments = {}) const;
    Result<void> Play(const Context& context) const;
    Result<void> Pause(const Context& context) const;
    Result<void> Stop(const Context& context) const;
    Result<void> Seek(const Context& context, double seconds) const;

    Result<upnp::State> State(const Context& context) const;
    /// Reads the state until the predicate holds, and returns that state.
    Result<upnp::State> WaitState(const Context& context, const std::function<bool(const upnp::State&)>& holds) const;
    /// The same, but once `patience` is over it returns the last state although the predicate does not hold.
    Result<upnp::State> WaitState(const Context& context, const std::function<bool(const upnp::State&)>& holds,
                                  Duration patience) const;

    /// Fails with the detail `UnreadableVolume` when the device answers with something other than a whole number.
    Result<int> Volume(const Context& context) const;
    /// Clamps the volume to the range from 0 to 100.
    Result<void> SetVolume(const Context& context, std::int64_t volume) const;
    Result<bool> Muted(const Context& context) const;
    Result<void> SetMuted(const Context& context, bool muted) const;

    /// Listens on the address of this machine that the device can reach.
    Result<http::Listener> Listen() const;

private:
    Result<Values> CallTransport(const Context& context, const std::string& name,
                                 std::vector<Argument> arguments = {}) const;
    Result<Values> CallRendering(const Context& context, const std::string& name,
                                 std::vector<Argument> arguments = {}) const;

    Client& client_;
    const Device device_;
};

struct UnreadableVolume {};

/// Whether a `Seek` failed because the device cannot seek in its present state, which it may tell as a plain failure.
bool IsSeekRefusal(const Error& error);
/// Whether the device itself refused a `Seek`, for whatever reason, and nothing else went wrong.
bool IsSeekFault(const Error& error);

}  // namespace tovrel::upnp
