#pragma once

#include <functional>
#include <string>

#include "base/Context.h"

namespace tovrel::app {

/// A speaker that stops by itself within this many seconds of the end has played to the end.
constexpr double kEndWindow = 3;

/// What controlling a speaker needs to know of a presentation that is served to it.
struct SpeakerTrack {
    std::string url;
    std::string contentType;
    double duration = 0;
    /// Fetches the audio at a position before the speaker asks for it. Absent when that gains nothing.
    std::function<Result<void>(const Context& context, double seconds)> prepareSeek;
};

/// The optional transport actions that a speaker has.
struct SpeakerAbilities {
    bool seek = false;
    bool pause = false;
};

struct SpeakerTiming {
    /// A seek is sent once no further gesture has come for this long.
    Duration gestureQuiet = 300ms;
    /// One pause, play or seek, until the speaker shows its effect.
    Duration transportStep = 8s;
    Duration pollPeriod = 1s;
    /// For stopping the speaker at the end of a connection.
    Duration farewell = 2s;
};

}  // namespace tovrel::app
