#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

namespace tovrel::native {

/// A span of the presentation, in seconds.
struct TimeRange {
    double start = 0;
    double duration = 0;

    double end() const { return start + duration; }
};

/// What an AirPlay receiver reports of its playback (`GET /playback-info`).
struct PlaybackInfo {
    bool readyToPlay = false;
    double position = 0;
    double duration = 0;
    double rate = 0;
    std::vector<TimeRange> loaded;
    std::vector<TimeRange> seekable;
};

/// Reads the XML property list of a receiver's answer. Empty when it is no property list holding a dictionary; keys
/// that are absent or of another type keep their defaults.
std::optional<PlaybackInfo> parsePlaybackInfo(const QByteArray& plist);

}  // namespace tovrel::native
