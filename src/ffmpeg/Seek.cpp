#include "ffmpeg/Seek.h"

#include <algorithm>

#include <fmt/core.h>

#include "base/Path.h"
#include "base/Text.h"

namespace tovrel::ffmpeg {

bool IsTransportStream(std::string_view name) {
    const std::string extension = ToLower(path::Extension(name));
    return extension == ".ts" || extension == ".m2ts";
}

SeekPoints SeekPointsFor(std::string_view name, double seconds) {
    const double input = IsTransportStream(name) ? std::max(0.0, seconds - kTransportStreamLead) : seconds;
    return {input, seconds - input};
}

SeekArguments SeekArgumentsFor(std::string_view name, double seconds) {
    const SeekPoints points = SeekPointsFor(name, seconds);
    SeekArguments arguments{.input = {"-ss", fmt::format("{:.6f}", points.input)}};
    if (points.output > 0) {
        arguments.output = {"-ss", fmt::format("{:.6f}", points.output)};
    }
    return arguments;
}

}  // namespace tovrel::ffmpeg
