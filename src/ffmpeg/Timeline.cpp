/*
 * Measures the stretches of continuous time in a file whose timestamps may jump. `MeasureTimeline`
 * streams the packet lines of `ffprobe` into `PacketTimes`, which splits each stream's packets
 * into runs. `Finish` then picks one stream and shifts its runs to the file's start. The JSON
 * functions store such a timeline as pairs of numbers and read it back.
 */
#include "ffmpeg/Timeline.h"

#include <cmath>

#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "ffmpeg/RunOnCapture.h"
#include "ffmpeg/Seek.h"

namespace tovrel::ffmpeg {

namespace {

/// Packets of one stream may step back this far when they are reordered; a file that goes further back starts anew.
constexpr double kLargestStepBack = 1;
/// A longer step forward is a jump, as FFmpeg's own tools take it; a shorter one is a gap within a run.
constexpr double kLargestGap = 10;

std::optional<double> FiniteNumber(std::string_view text) {
    const auto number = ParseNumber<double>(TrimSpace(text));
    return number && std::isfinite(*number) ? number : std::nullopt;
}

}  // namespace

bool MayJump(std::string_view name) {
    return IsTransportStream(name) || IsOgg(name);
}

bool IsOgg(std::string_view name) {
    const std::string extension = ToLower(path::Extension(name));
    return extension == ".ogg" || extension == ".oga" || extension == ".ogv" || extension == ".opus";
}

// The bytes arrive in pieces cut anywhere, so `line_` carries an unfinished line over to the next
// call. A line counts once its newline has come.
void PacketTimes::Take(std::string_view bytes) {
    for (const char byte : bytes) {
        if (byte == '\n') {
            TakeLine(line_);
            line_.clear();
        } else {
            line_.push_back(byte);
        }
    }
}

void PacketTimes::TakeLine(std::string_view line) {
    const std::vector<std::string_view> fields = Split(TrimSpace(line), ",");
    // This line may come after the packets, so the start is only stored here and subtracted in
    // `Finish`.
    if (fields.size() == 2 && fields[0] == "format") {
        start_ = FiniteNumber(fields[1]).value_or(0);
        return;
    }
    // Fields beyond the fifth are ignored. Subtitles and data are left out, as their packets can
    // lie far apart without a jump.
    if (fields.size() < 5 || fields[0] != "packet" || (fields[1] != "audio" && fields[1] != "video")) {
        return;
    }
    const auto index = ParseNumber<int>(fields[2]);
    const auto time = FiniteNumber(fields[3]);
    if (!index || !time) {
        return;
    }
    // A missing or negative duration counts as 0, so a run never ends before it starts.
    const double end = *time + std::max(FiniteNumber(fields[4]).value_or(0), 0.0);
    Stream& stream = streams_[*index];
    // A step back is measured from the previous packet, a step forward from the run's end. After a
    // packet at 100 in a run that ends at 100.02, times of 99.5 and 110 continue the run, while
    // 98.9 and 110.1 start a new one.
    const bool jumped =
        stream.packets > 0 && (*time < stream.last - kLargestStepBack || *time > stream.runs.back().end + kLargestGap);
    if (stream.packets == 0 || jumped) {
        stream.runs.push_back({*time, end});
    } else {
        // A reordered packet may end earlier than one before it, and must not shorten the run.
        stream.runs.back().end = std::max(stream.runs.back().end, end);
    }
    stream.last = *time;
    ++stream.packets;
}

Timeline PacketTimes::Finish() const {
    const Stream* most = nullptr;
    for (const auto& [index, stream] : streams_) {
        // The stream with the most packets speaks for the file; on a tie the one met first stays.
        if (!most || stream.packets > most->packets) {
            most = &stream;
        }
    }
    if (!most) {
        return {};
    }
    std::vector<Timeline::Run> runs;
    for (const Timeline::Run& run : most->runs) {
        // The first run begins at 0 even if this stream starts later than the file. With a start
        // of 1.4, runs of 1.5 to 61.4 and 5.4 to 25.4 become 0 to 60 and 4 to 24.
        runs.push_back({runs.empty() ? 0 : run.start - start_, run.end - start_});
    }
    return Timeline(std::move(runs));
}

json::Value RunsToJson(const Timeline& timeline) {
    json::Array runs;
    for (const Timeline::Run& run : timeline.runs()) {
        runs.push_back(json::Array{run.start, run.end});
    }
    return runs;
}

Timeline RunsFromJson(const json::Value& value) {
    std::vector<Timeline::Run> runs;
    for (const json::Value& run : value.Elements()) {
        const json::Array& ends = run.Elements();
        const auto number = [](const json::Value& end) {
            // `Get` gives a pointer, so this tests the type and a value of 0 passes. Whole numbers
            // may be held as integers, hence the three types.
            return end.Get<double>() || end.Get<std::int64_t>() || end.Get<std::uint64_t>();
        };
        // One bad pair discards the whole timeline, since a partial one would misplace times. The
        // negated comparison refuses empty and backward runs.
        if (ends.size() != 2 || !number(ends[0]) || !number(ends[1]) || !(ends[0].Number() < ends[1].Number())) {
            return {};
        }
        runs.push_back({ends[0].Number(), ends[1].Number()});
    }
    return Timeline(std::move(runs));
}

Result<Timeline> MeasureTimeline(const Runner& runner, const Context& context, const std::string& input,
                                 const stream::Capture* capture) {
    PacketTimes times;
    // Lines are parsed as they arrive, so a long file's packet list is neither kept in memory nor
    // held to the runner's output limit.
    Job job{
        .tool = Tool::FFprobe,
        .priority = Priority::Background,
        .arguments = {"-v", "error", "-threads", "1"},
        .onOutput = [&times](std::string_view bytes) -> Result<void> {
            times.Take(bytes);
            return {};
        },
        .onLog = [](std::string_view) -> Result<void> { return {}; },
    };
    job.arguments.insert(job.arguments.end(), kPacketTimes.begin(), kPacketTimes.end());
    job.arguments.push_back(input);
    // A failed run must return before `Finish`, which would otherwise make a shorter timeline from
    // the packets seen so far.
    TRY((capture ? RunOnCapture(runner, context, *capture, job) : runner.Run(context, job)).status);
    return times.Finish();
}

}  // namespace tovrel::ffmpeg
