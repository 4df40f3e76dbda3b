#include "ffmpeg/MediaInfo.h"

#include <cmath>

#include "base/JsonReader.h"
#include "base/Number.h"
#include "base/Text.h"
#include "ffmpeg/RunOnCapture.h"

namespace tovrel::ffmpeg {

namespace {

constexpr std::size_t kOutputLimit = 1 * kMiB;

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
        .Read("channels", track.channels)
        .Read("disposition", track.disposition)
        .Read("tags", track.tags)
        .Finish();
}

Result<void> FromJson(const json::Value& value, Format& format) {
    return json::Reader(value)
        .Read("format_name", format.name)
        .Read("duration", format.duration)
        .Read("bit_rate", format.bitRate)
        .Read("tags", format.tags)
        .Finish();
}

std::string Tags::Find(std::string_view key) const {
    std::string found;
    for (const auto& [name, value] : values) {
        if (EqualIgnoringCase(name, key)) {
            found = value;
        }
    }
    return found;
}

Result<void> FromJson(const json::Value& value, Info& info) {
    return json::Reader(value).Read("format", info.format).Read("streams", info.tracks).Finish();
}

std::optional<double> ParsedDuration(const Info& info) {
    const auto seconds = ParseNumber<double>(TrimSpace(info.format.duration));
    return seconds && std::isfinite(*seconds) ? seconds : std::nullopt;
}

Result<std::string> RunProbe(const Runner& runner, const Context& context, const std::vector<std::string>& show,
                             const std::string& input, const stream::Capture* capture) {
    Job job{
        .tool = Tool::FFprobe,
        .arguments = {"-v", "error", "-threads", "1", "-probesize", "4194304", "-analyzeduration", "3000000"},
        .onLog = [](std::string_view) -> Result<void> { return {}; },
    };
    job.arguments.insert(job.arguments.end(), show.begin(), show.end());
    job.arguments.insert(job.arguments.end(), {"-of", "json", input});
    std::string output;
    job.onOutput = [&output](std::string_view bytes) -> Result<void> {
        if (output.size() + bytes.size() > kOutputLimit) {
            return Fail("media metadata too large");
        }
        output.append(bytes);
        return {};
    };
    TRY((capture ? RunOnCapture(runner, context, *capture, job) : runner.Run(context, job)).status);
    return output;
}

}  // namespace tovrel::ffmpeg
