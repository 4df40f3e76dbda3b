#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel::ffmpeg {

/// MPEG-TS is cut only at key frames when the input is sought, and its key frames may lie ten seconds apart; so such
/// an input is sought this far ahead of the time wanted and the output by the rest.
constexpr double kTransportStreamLead = 15;

/// By the file's name: ".ts" or ".m2ts".
bool IsTransportStream(std::string_view name);

/// Where FFmpeg seeks, in seconds: `input` before the file is opened, then `output` among its decoded frames.
struct SeekPoints {
    double input = 0;
    double output = 0;
};

/// Shows the frame at or before `seconds` of the file called `name` first.
SeekPoints SeekPointsFor(std::string_view name, double seconds);

/// FFmpeg joins up the jumps in time of an MPEG-TS, so that once it has read across one, its times count no longer
/// as the file's and the player's do. These arguments keep them as they are; a seek then lands at the file's time.
std::vector<std::string> KeepTimesArguments(std::string_view name);

/// The arguments that read the input from `seconds` on: `input` goes before its "-i", `output` after it.
struct SeekArguments {
    std::vector<std::string> input;
    std::vector<std::string> output;
};

SeekArguments SeekArgumentsFor(std::string_view name, double seconds);

}  // namespace tovrel::ffmpeg
