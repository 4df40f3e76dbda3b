/*
 * Runs `ffprobe` on an input and turns its JSON into records of the container, its streams and its
 * packets. `RunProbe` returns the raw text, and `json::Decode` fills an `Info` through the nested
 * `FromJson` functions. Times stay text in the records and become numbers only when a duration or
 * length is asked for. The transfer found by `VideoTransfer` is what `DisplayRangeFilters` takes
 * to choose a tone mapping.
 */
#include "ffmpeg/MediaInfo.h"

#include <algorithm>
#include <cmath>

#include "base/JsonReader.h"
#include "base/Number.h"
#include "base/Text.h"
#include "ffmpeg/RunOnCapture.h"

namespace tovrel::ffmpeg {

namespace {

constexpr std::size_t kOutputLimit = 1 * kMiB;

// Infinities and NaN count as no number, so the arithmetic on times below needs no checks of its
// own.
std::optional<double> FiniteNumber(std::string_view text) {
    const auto number = ParseNumber<double>(TrimSpace(text));
    return number && std::isfinite(*number) ? number : std::nullopt;
}

/// High dynamic range, in linear light whose 1 is 100 cd/m², tone-mapped to BT.709.
constexpr std::string_view kToneMap =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=mobius:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p,";

}  // namespace

// Outside the anonymous namespace, so that the decoder of each outer record finds them by argument type.
Result<void> FromJson(const json::Value& value, Tags& tags) {
    const auto* object = value.Get<json::Object>();
    if (!object) {
        return Fail("expected an object");
    }
    for (const auto& [key, text] : object->members()) {
        tags.values[key] = text.Text();
    }
    return {};
}

Result<void> FromJson(const json::Value& value, Disposition& disposition) {
    return json::Reader(value)
        .Read("attached_pic", disposition.attachedPicture)
        .Read("default", disposition.isDefault)
        .Read("forced", disposition.forced)
        .Finish();
}

Result<void> FromJson(const json::Value& value, Track& track) {
    return json::Reader(value)
        .Read("index", track.index)
        .Read("codec_type", track.type)
        .Read("codec_name", track.codec)
        .Read("pix_fmt", track.pixelFormat)
        .Read("profile", track.profile)
        .Read("level", track.level)
        .Read("width", track.width)
        .Read("height", track.height)
        .Read("sample_rate", track.sampleRate)
        .Read("avg_frame_rate", track.frameRate)
        .Read("color_transfer", track.colorTransfer)
        .Read("channels", track.channels)
        .Read("disposition", track.disposition)
        .Read("tags", track.tags)
        .Finish();
}

Result<void> FromJson(const json::Value& value, Packet& packet) {
    return json::Reader(value).Read("pts_time", packet.time).Read("duration_time", packet.duration).Finish();
}

Result<void> FromJson(const json::Value& value, Format& format) {
    return json::Reader(value)
        .Read("format_name", format.name)
        .Read("duration", format.duration)
        .Read("start_time", format.startTime)
        .Read("bit_rate", format.bitRate)
        .Read("tags", format.tags)
        .Finish();
}

std::string Tags::Find(std::string_view key) const {
    std::string found;
    for (const auto& [name, value] : values) {
        if (EqualIgnoringCase(name, key)) {
            // No early return: the map runs in byte order, where "TITLE" comes before "title", so
            // the value of "title" is the one that stays.
            found = value;
        }
    }
    return found;
}

Result<void> FromJson(const json::Value& value, Info& info) {
    return json::Reader(value)
        .Read("format", info.format)
        .Read("streams", info.tracks)
        .Read("packets", info.packets)
        .Finish();
}

std::optional<double> ParsedDuration(const Info& info) {
    return FiniteNumber(info.format.duration);
}

// With a start of 1.4 and packets at 61.0 and 60.96, each lasting 0.04, the end is 61.04 and the
// length 59.64. Without a start, a timed packet or a positive length, the format's duration is the
// answer.
std::optional<double> MeasuredLength(const Info& info) {
    const auto start = FiniteNumber(info.format.startTime);
    std::optional<double> end;
    for (const Packet& packet : info.packets) {
        if (const auto time = FiniteNumber(packet.time)) {
            // Packets may come out of time order, so the latest end counts and not that of the
            // last packet. One without a time is skipped; one without a duration ends where it
            // starts.
            end = std::max(end.value_or(*time), *time + FiniteNumber(packet.duration).value_or(0));
        }
    }
    return start && end && *end > *start ? std::optional(*end - *start) : ParsedDuration(info);
}

Result<std::string> RunProbe(const Runner& runner, const Context& context, const std::vector<std::string>& show,
                             const std::string& input, const stream::Capture* capture) {
    // The probe size is in bytes and the analysis span in microseconds: 4 MiB and 3 seconds. What
    // the tool writes to standard error is dropped.
    Job job{
        .tool = Tool::FFprobe,
        .arguments = {"-v", "error", "-threads", "1", "-probesize", "4194304", "-analyzeduration", "3000000"},
        .onLog = [](std::string_view) -> Result<void> { return {}; },
    };
    job.arguments.insert(job.arguments.end(), show.begin(), show.end());
    job.arguments.insert(job.arguments.end(), {"-of", "json", input});
    std::string output;
    // Takes the place of the runner's own collecting, whose limit is 64 MiB, so `Outcome::output`
    // stays empty. The sink refers to the local string, which outlives the run.
    job.onOutput = [&output](std::string_view bytes) -> Result<void> {
        // Checked before the append, so the string never grows past the limit; the error ends up
        // as the run's status.
        if (output.size() + bytes.size() > kOutputLimit) {
            return Fail("media metadata too large");
        }
        output.append(bytes);
        return {};
    };
    // Checked before the text is returned, so that a failed run never passes off partial JSON as
    // its result.
    TRY((capture ? RunOnCapture(runner, context, *capture, job) : runner.Run(context, job)).status);
    return output;
}

std::string DisplayRangeFilters(std::string_view transfer) {
    // These are FFmpeg's names for PQ and HLG, the transfers of high dynamic range. Any other
    // text, the empty one included, gives no filters.
    return transfer == "smpte2084" || transfer == "arib-std-b67" ? std::string(kToneMap) : "";
}

Result<std::string> VideoTransfer(const Runner& runner, const Context& context, const std::string& input,
                                  const stream::Capture* capture) {
    // Asks for one field of the first video stream, so the other fields of the decoded track keep
    // their defaults.
    TRY_ASSIGN(const std::string output,
               RunProbe(runner, context, {"-select_streams", "v:0", "-show_entries", "stream=color_transfer"}, input,
                        capture));
    TRY_ASSIGN(const Info info, json::Decode<Info>(output));
    // The empty result for an input without video leads `DisplayRangeFilters` to add nothing.
    return info.tracks.empty() ? "" : info.tracks.front().colorTransfer;
}

}  // namespace tovrel::ffmpeg
