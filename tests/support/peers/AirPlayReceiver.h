#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// A system bus and a service discovery daemon of their own, for this process and its children, which find them
/// through `DBUS_SYSTEM_BUS_ADDRESS`. Needs a `/run` of its own and the sandbox's network: it multicasts.
class ServiceDiscovery {
public:
    ServiceDiscovery();
    ~ServiceDiscovery();

    /// Ends the daemon, leaving the bus.
    void StopDaemon() { daemon_.reset(); }

private:
    TempFolder folder_;
    std::optional<Peer> bus_;
    std::optional<Peer> daemon_;
};

/// An AirPlay video receiver on the sandbox's network, announced through `ServiceDiscovery`: it fetches and plays what
/// it is sent, without picture or sound, and records every request.
class AirPlayReceiver {
public:
    struct Options {
        std::string name = "Living Room";
        /// Of the announcement; bit 0 says that it plays video.
        std::string features = "0x5A7FFFF7,0x1E";
        /// 0, or the status with which every `/play` is refused.
        int refusal = 0;
        enum class Length {
            /// What its player reports, which for what it takes for a live stream is what it has read of it.
            Player,
            /// None for every presentation, at position 0, paused, as a receiver that takes each for a live stream.
            None,
            /// What FFmpeg's reader alone knows: none for an HLS playlist that had no end marker when it was opened.
            Reader,
        };
        Length length = Length::Player;
    };

    /// With which it fetches what it plays.
    static constexpr const char* kUserAgent = "TestReceiver/1.0";

    explicit AirPlayReceiver(Options options);
    AirPlayReceiver() : AirPlayReceiver(Options{}) {}

    /// Each request: "method", "path", "query", "body", "session" (its session id) and "peer" (address and port).
    std::vector<json::Value> Requests() const;
    /// Ends it at once, as when its power goes.
    void Kill();
    /// Stops its playback, as someone at the receiver may; it goes on answering.
    void StopPlayback();

private:
    TempFolder folder_;
    const int port_ = FreePort();
    std::optional<Peer> receiver_;
    std::optional<Peer> announcement_;
};

}  // namespace tovrel::inline support
