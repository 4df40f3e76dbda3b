#pragma once

#include <string>

#include "upnp/Renderer.h"

namespace tovrel::upnp {

/// A position below this is the start of the track, which needs no seek.
constexpr double kStartTolerance = 0.001;

/// What to put on a renderer.
struct Playback {
    std::string url;
    std::string title;
    std::string contentType;
    double duration = 0;
    double position = 0;
    /// Leave the renderer paused or stopped at the position.
    bool paused = false;
};

/// The DIDL-Lite document that describes a track to a renderer.
std::string Metadata(const std::string& title, const std::string& url, const std::string& mime, double duration);

/// Replaces whatever the renderer plays, and returns once it has arrived at the position. A renderer that cannot seek
/// before it plays is started muted; its mute state is put back even when the context has ended.
Result<void> Load(const Context& context, const Renderer& renderer, const Playback& playback);

}  // namespace tovrel::upnp
