/*
 * Turns a probe's JSON output into an item's title, its detail text of one fact per line, and its
 * audio flag. DescribeMedia reads the text twice: as Info for the format and tracks, and as a
 * plain value for the runs under kRunsKey, which can decide the duration shown.
 */
#include "app/playlist/PlaylistMedia.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "base/JsonReader.h"
#include "base/Number.h"
#include "base/Text.h"
#include "ffmpeg/MediaInfo.h"
#include "ffmpeg/Timeline.h"

namespace tovrel::app {

namespace {

using ffmpeg::Info;
using ffmpeg::Track;

std::vector<std::string> FormatLines(const Info& info, const Timeline& timeline) {
    const ffmpeg::Format& format = info.format;
    std::vector<std::string> lines;
    for (const auto& [key, value] : format.tags.values) {
        lines.push_back(fmt::format("{}: {}", key, value));
    }
    // Where timestamps jump, the timeline's length replaces the measured one. An unknown or zero
    // length gives no line.
    if (const double duration = timeline.Jumps() ? timeline.Length() : MeasuredLength(info).value_or(0); duration > 0) {
        const auto seconds = SaturatingCast<std::int64_t>(duration);
        // Minutes are not split into hours: 3725 seconds read "62:05".
        lines.push_back(fmt::format("Duration: {}:{:02}", seconds / 60, seconds % 60));
    }
    lines.push_back("Container: " + format.name);
    if (!format.bitRate.empty()) {
        lines.push_back(fmt::format("Bit rate: {} bit/s", format.bitRate));
    }
    return lines;
}

// Parts without a value are left out, so a sound track may read "AUDIO: aac · 48000 Hz · 2
// channels".
std::string StreamLine(const Track& track) {
    std::vector<std::string> parts = {fmt::format("{}: {}", ToUpper(track.type), track.codec)};
    if (!track.profile.empty()) {
        parts.push_back(track.profile);
    }
    if (track.width > 0) {
        parts.push_back(fmt::format("{}×{} · {} fps", track.width, track.height, track.frameRate));
    }
    if (track.channels > 0) {
        parts.push_back(fmt::format("{} Hz · {} channels", track.sampleRate, track.channels));
    }
    if (std::string language = track.tags.Find("language"); !language.empty()) {
        parts.push_back(std::move(language));
    }
    return JoinTexts(parts, " · ");
}

bool IsSound(const Track& track) {
    return track.type == "audio";
}

bool IsMovingPicture(const Track& track) {
    return track.type == "video" && !track.IsCoverArt();
}

}  // namespace

// Fails if either reading of the text fails; the inspector then probes again when the text came
// from its cache.
Result<PlaylistMedia> DescribeMedia(std::string_view output) {
    TRY_ASSIGN(const Info info, json::Decode<Info>(output));
    TRY_ASSIGN(const json::Value fields, json::Parse(output));
    std::vector<std::string> lines = FormatLines(info, ffmpeg::RunsFromJson(fields[kRunsKey]));
    for (const Track& track : info.tracks) {
        lines.push_back(StreamLine(track));
    }
    // A song with cover art counts as audio, since the cover is no moving picture. A file without
    // a sound track does not.
    return PlaylistMedia{
        .title = info.format.tags.Find("title"),
        .detail = JoinTexts(lines, "\n"),
        .audio = std::ranges::any_of(info.tracks, IsSound) && std::ranges::none_of(info.tracks, IsMovingPicture),
    };
}

}  // namespace tovrel::app
