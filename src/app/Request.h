#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "equalizer/Settings.h"
#include "remote/Config.h"

namespace tovrel::app {

/// One action from the interface. Each action reads the few fields that it needs; the others stay empty.
struct Request {
    std::string action;

    /// The interface's request number, echoed in the replies.
    std::uint64_t query = 0;
    /// The playback that the action is about.
    std::string session;

    std::string path;
    std::string destination;
    std::vector<std::string> paths;
    remote::Config config;
    std::string text;
    bool recursive = false;
    bool enabled = false;
    std::int64_t mode = 0;
    /// A playlist item or a speaker.
    std::string item;
    /// An insertion position or a volume.
    std::int64_t index = 0;
    std::int64_t direction = 0;

    // The player's state; times are in seconds.
    bool loaded = false;
    bool playing = false;
    double position = 0;
    double duration = 0;
    double buffered = 0;
    double sampleRate = 0;
    std::optional<std::int64_t> audioTrack;

    std::string format;
    std::string output;
    std::uint64_t sequence = 0;
    bool replace = false;
    std::optional<equalizer::Settings> equalizer;
};

Result<void> FromJson(const json::Value& value, Request& request);

}  // namespace tovrel::app
