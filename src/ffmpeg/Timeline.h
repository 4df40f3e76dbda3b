#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/Timeline.h"
#include "ffmpeg/Runner.h"
#include "stream/Capture.h"

namespace tovrel::ffmpeg {

/// Whether a file of this name may jump in time: MPEG-TS, as broadcasts and recordings joined end to end are, or Ogg,
/// whose songs may be chained one after the other, each counting from 0.
bool MayJump(std::string_view name);
/// By the file's name: ".ogg", ".oga", ".ogv" or ".opus".
bool IsOgg(std::string_view name);

/// Takes the CSV lines of `ffprobe` that `kPacketTimes` asks for, as they arrive, and finds where the time jumps.
class PacketTimes {
public:
    void Take(std::string_view bytes);
    /// Of the sound or picture with the most packets, in seconds from the file's first timestamp.
    Timeline Finish() const;

private:
    struct Stream {
        int packets = 0;
        double last = 0;
        std::vector<Timeline::Run> runs;
    };

    void TakeLine(std::string_view line);

    std::string line_;
    double start_ = 0;
    std::map<int, Stream> streams_;
};

/// The arguments of `ffprobe` that print every packet's time, without decoding, and the file's first timestamp.
inline const std::vector<std::string> kPacketTimes = {
    "-show_entries", "packet=codec_type,stream_index,dts_time,duration_time:format=start_time", "-of", "csv"};

/// The runs as `[[start, end], …]`; anything else reads as no runs.
json::Value RunsToJson(const Timeline& timeline);
Timeline RunsFromJson(const json::Value& value);

/// Reads the whole input for its runs of continuous time. With a capture, a failed read of it fails the run.
Result<Timeline> MeasureTimeline(const Runner& runner, const Context& context, const std::string& input,
                                 const stream::Capture* capture = nullptr);

}  // namespace tovrel::ffmpeg
