#include "app/playlist/PlaylistMedia.h"

#include <algorithm>
#include <map>
#include <vector>

#include <fmt/core.h>

#include "base/JsonReader.h"
#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::app {

namespace {

struct Tags {
    /// Containers differ in the case of their keys. Of several that match, the last one counts.
    std::string Find(std::string_view wanted) const {
        std::string found;
        for (const auto& [key, value] : values) {
            if (EqualIgnoringCase(key, wanted)) {
                found = value;
            }
        }
        return found;
    }

    std::map<std::string, std::string> values;
};

struct Format {
    std::string formatName;
    std::string duration;
    std::string bitRate;
    Tags tags;
};

struct Stream {
    std::string codecType;
    std::string codecName;
    std::string profile;
    int width = 0;
    int height = 0;
    std::string sampleRate;
    std::string frameRate;
    int channels = 0;
    Tags tags;
    bool attachedPicture = false;
};

struct Probe {
    Format format;
    std::vector<Stream> streams;
};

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

Result<void> FromJson(const json::Value& value, Format& format) {
    return json::Reader(value)
        .Read("format_name", format.formatName)
        .Read("duration", format.duration)
        .Read("bit_rate", format.bitRate)
        .Read("tags", format.tags)
        .Finish();
}

Result<void> FromJson(const json::Value& value, Stream& stream) {
    stream.attachedPicture = value["disposition"]["attached_pic"].Number() != 0;
    return json::Reader(value)
        .Read("codec_type", stream.codecType)
        .Read("codec_name", stream.codecName)
        .Read("profile", stream.profile)
        .Read("width", stream.width)
        .Read("height", stream.height)
        .Read("sample_rate", stream.sampleRate)
        .Read("avg_frame_rate", stream.frameRate)
        .Read("channels", stream.channels)
        .Read("tags", stream.tags)
        .Finish();
}

Result<void> FromJson(const json::Value& value, Probe& probe) {
    return json::Reader(value).Read("format", probe.format).Read("streams", probe.streams).Finish();
}

std::vector<std::string> FormatLines(const Format& format) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : format.tags.values) {
        lines.push_back(fmt::format("{}: {}", key, value));
    }
    if (const double duration = ParseNumber<double>(format.duration).value_or(0); duration > 0) {
        const auto seconds = SaturatingCast<std::int64_t>(duration);
        lines.push_back(fmt::format("Duration: {}:{:02}", seconds / 60, seconds % 60));
    }
    lines.push_back("Container: " + format.formatName);
    if (!format.bitRate.empty()) {
        lines.push_back(fmt::format("Bit rate: {} bit/s", format.bitRate));
    }
    return lines;
}

std::string StreamLine(const Stream& stream) {
    std::vector<std::string> parts = {fmt::format("{}: {}", ToUpper(stream.codecType), stream.codecName)};
    if (!stream.profile.empty()) {
        parts.push_back(stream.profile);
    }
    if (stream.width > 0) {
        parts.push_back(fmt::format("{}×{} · {} fps", stream.width, stream.height, stream.frameRate));
    }
    if (stream.channels > 0) {
        parts.push_back(fmt::format("{} Hz · {} channels", stream.sampleRate, stream.channels));
    }
    if (std::string language = stream.tags.Find("language"); !language.empty()) {
        parts.push_back(std::move(language));
    }
    return JoinTexts(parts, " · ");
}

bool IsSound(const Stream& stream) {
    return stream.codecType == "audio";
}

bool IsMovingPicture(const Stream& stream) {
    return stream.codecType == "video" && !stream.attachedPicture;
}

}  // namespace

Result<PlaylistMedia> DescribeMedia(std::string_view output) {
    TRY_ASSIGN(const Probe probe, json::Decode<Probe>(output));
    std::vector<std::string> lines = FormatLines(probe.format);
    for (const Stream& stream : probe.streams) {
        lines.push_back(StreamLine(stream));
    }
    return PlaylistMedia{
        .title = probe.format.tags.Find("title"),
        .detail = JoinTexts(lines, "\n"),
        .audio = std::ranges::any_of(probe.streams, IsSound) && std::ranges::none_of(probe.streams, IsMovingPicture),
    };
}

}  // namespace tovrel::app
