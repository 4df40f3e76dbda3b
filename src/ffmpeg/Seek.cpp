/*
 * Works out from a file's name how FFmpeg should seek in it. A transport stream gets an early seek
 * on the input, the rest on the output and an option that keeps its times; other files get one
 * seek on the input.
 */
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
    // For second 40 of a ".ts" this gives 25 and 15; for second 6 it gives 0 and 6, as the input
    // is never sought before 0.
    const double input = IsTransportStream(name) ? std::max(0.0, seconds - kTransportStreamLead) : seconds;
    return {input, seconds - input};
}

std::vector<std::string> KeepTimesArguments(std::string_view name) {
    // In seconds: larger than any jump.
    return IsTransportStream(name) ? std::vector<std::string>{"-dts_delta_threshold", "1000000000"}
                                   : std::vector<std::string>{};
}

SeekArguments SeekArgumentsFor(std::string_view name, double seconds) {
    const SeekPoints points = SeekPointsFor(name, seconds);
    SeekArguments arguments{.input = KeepTimesArguments(name)};
    arguments.input.insert(arguments.input.end(), {"-ss", fmt::format("{:.6f}", points.input)});
    // Zero for other files, which then need no output arguments.
    if (points.output > 0) {
        arguments.output = {"-ss", fmt::format("{:.6f}", points.output)};
    }
    return arguments;
}

}  // namespace tovrel::ffmpeg
