/*
 * Inspects a media file with ffprobe and picks the way to serve it. The pipeline inspects first,
 * then sends a source with an effective equalizer to the audio effects strategy, and otherwise
 * takes the first strategy that supports the tracks. The direct strategies here only test codecs
 * and limits, then return a handler that reads the unchanged file through the store. The Matroska
 * test reuses the MP4 track rules, so a change to those rules affects both.
 */
#include "delivery/Strategies.h"

#include <algorithm>
#include <mutex>

#include <fmt/core.h>

#include "base/JsonReader.h"
#include "base/Text.h"
#include "stream/Store.h"

namespace tovrel::delivery {

namespace {

constexpr auto kProbeLimit = 25s;

const char* const kProbeEntries =
    "format=format_name,duration:stream=index,codec_type,codec_name,pix_fmt,profile,level,width,height,channels:"
    "stream_disposition=attached_pic,default,forced:stream_tags=language,title,handler_name";

// The added commas make only whole names match: "mp4" is found in "mov,mp4,m4a", but "mp" is not.
bool InList(std::string_view list, std::string_view name) {
    return Contains(fmt::format(",{},", list), fmt::format(",{},", name));
}

// The keys are the ones ffprobe uses for the entries requested above.
json::Value ToJson(const Track& track) {
    return json::Object{
        {"index", track.index},
        {"codec_type", track.type},
        {"codec_name", track.codec},
        {"pix_fmt", track.pixelFormat},
        {"profile", track.profile},
        {"level", track.level},
        {"width", track.width},
        {"height", track.height},
        {"channels", track.channels},
        {"disposition", json::Object{{"attached_pic", track.disposition.attachedPicture},
                                     {"default", track.disposition.isDefault},
                                     {"forced", track.disposition.forced}}},
        {"tags", json::Object{{"language", track.tags.Find("language")},
                              {"title", track.tags.Find("title")},
                              {"handler_name", track.tags.Find("handler_name")}}},
    };
}

}  // namespace

const char* const kUnsupported =
    "AirPlay supports MP3, PCM WAV, and 8-bit H.264 video with AAC audio in MP4/MOV or compatible MKV files. This file "
    "requires a conversion that is not supported yet. Local playback is still available";

std::string TracksJson(const std::vector<Track>& tracks) {
    json::Array list;
    for (const Track& track : tracks) {
        list.push_back(ToJson(track));
    }
    return json::Encode(json::Value(std::move(list)));
}

// Returns a position among the subtitle tracks, not a stream index. For video, audio, plain
// subtitle, forced subtitle the result is 1. It is -1 when no subtitle is marked default or
// forced.
int DefaultSubtitle(const Info& info) {
    int subtitle = 0;
    for (const Track& track : info.tracks) {
        if (track.type == "subtitle") {
            if (track.disposition.isDefault != 0 || track.disposition.forced != 0) {
                return subtitle;
            }
            ++subtitle;
        }
    }
    return -1;
}

// A `std::once_flag` cannot be copied but a `std::function` can, so the flag is shared: all copies
// together run the action once. An empty action is allowed and does nothing.
std::function<void()> Once(std::function<void()> action) {
    auto once = std::make_shared<std::once_flag>();
    return [once, action = std::move(action)] {
        if (action) {
            std::call_once(*once, action);
        }
    };
}

Result<Presentation> Pipeline::Prepare(const Context& context, const Source& source) const {
    TRY_ASSIGN(const Info info, inspect(context, source));
    TRY(context.Check());
    if (source.equalizer) {
        TRY(source.equalizer->Validate());
        const bool hasAudio =
            std::ranges::any_of(info.tracks, [](const Track& track) { return track.type == "audio"; });
        // The rate serves only to learn whether the equalizer changes anything; the filter text is
        // dropped here. Once it does, and there is sound, the ordinary strategies are out of
        // reach, as they would play the file without the effect. A file without audio goes on to
        // them.
        if (!source.equalizer->Filter(48000).empty() && hasAudio) {
            if (audioEffects && audioEffects->Supports(info)) {
                return audioEffects->Prepare(context, source, info);
            }
            return Fail(kUnsupported);
        }
    }
    // The first match wins even if its `Prepare` then fails, so the order of `strategies` is a
    // preference.
    for (const auto& strategy : strategies) {
        if (strategy->Supports(info)) {
            return strategy->Prepare(context, source, info);
        }
    }
    return Fail(kUnsupported);
}

Result<Info> InspectMedia(const ffmpeg::Runner& runner, const Context& context, const std::string& input,
                          const stream::Capture* capture) {
    TRY_ASSIGN(
        const std::string output,
        ffmpeg::RunProbe(runner, context, {"-rw_timeout", "20000000", "-show_entries", kProbeEntries}, input, capture));
    return json::Decode<Info>(output);
}

// Inspects through a startup capture. One failure can cause the next, so the causes are tested
// from the outermost inwards: time limit or cancellation, then the capture, then ffprobe or its
// output.
Result<Info> Probe(const ffmpeg::Runner& runner, const Context& context, const Source& source) {
    const CancelScope limit(context, kProbeLimit);
    const stream::Capture capture = source.store->CaptureStartup(limit.context(), source.file);
    auto info = InspectMedia(runner, limit.context(), capture.url(), &capture);
    if (limit.context().Done()) {
        return Fail(limit.context().Err());
    }
    // Tested before `info`, because a failed capture also fails the inspection and would otherwise
    // be reported as a connection problem.
    if (!capture.Err()) {
        return Fail("AirPlay compatibility checking exceeded its read budget; local playback is still available");
    }
    if (!info) {
        return Fail("Could not check this video's AirPlay compatibility. Check the connection and try again");
    }
    return info;
}

// Cover art is skipped, since it is a video track that would break the codec rule or the count.
// Track types other than audio, video and subtitle do not matter.
bool Direct::SupportsTracks(const std::string& formatName, const std::vector<Track>& tracks) {
    if (!InList(formatName, "mov") && !InList(formatName, "mp4")) {
        return false;
    }
    int videos = 0;
    for (const Track& track : tracks) {
        if (track.IsCoverArt()) {
            continue;
        }
        if (track.type == "audio" && (track.codec != "aac" || track.channels > 6)) {
            return false;
        }
        if (track.type == "video") {
            // The bounds are inclusive: 4096 by 2304 passes. A size of 0, as for an unknown one,
            // is refused.
            if (track.codec != "h264" || track.pixelFormat != "yuv420p" || track.width <= 0 || track.height <= 0 ||
                track.width > 4096 || track.height > 2304 || track.level > 52) {
                return false;
            }
            ++videos;
        }
        if (track.type == "subtitle" && track.codec != "mov_text") {
            return false;
        }
    }
    // Audio is optional, so a silent video passes, while a file with no picture or with two does
    // not.
    return videos == 1;
}

// The handler keeps its own copies of what it needs from `source`, because requests arrive after
// the caller has returned. `path` must start with a slash, unlike `entryPath`.
http::Handler ServeStoreFile(const Source& source, std::string path, std::string contentType) {
    return [store = source.store, file = source.file, path = std::move(path), contentType = std::move(contentType)](
               http::ResponseWriter& writer, const http::ServerRequest& request) {
        if (request.path != path) {
            writer.NotFound();
            return;
        }
        store->ServeFile(writer, request, file, contentType);
    };
}

Result<Presentation> Direct::Prepare(const Context& /*context*/, const Source& source, const Info& /*info*/) {
    return Presentation{
        .entryPath = "video.mp4",
        .contentType = "video/mp4",
        .mode = "direct",
        .handler = ServeStoreFile(source, "/video.mp4", "video/mp4"),
    };
}

// Files with subtitles are refused, while other non-audio tracks, such as data, are passed over.
bool DirectAudio::Supports(const Info& info) const {
    static const std::vector<std::string_view> kPcm = {"pcm_u8",    "pcm_s16le", "pcm_s24le",
                                                       "pcm_s32le", "pcm_f32le", "pcm_f64le"};
    const std::string& format = info.format.name;
    int audios = 0;
    for (const Track& track : info.tracks) {
        if (track.IsCoverArt()) {
            continue;
        }
        if (track.type == "video" || track.type == "subtitle") {
            return false;
        }
        if (track.type != "audio") {
            continue;
        }
        // These bounds hold for both formats; MP3 is narrowed to two channels below. Six-channel
        // PCM WAV passes, and a track with 0 channels does not.
        if (track.channels < 1 || track.channels > 8 || (format != "mp3" && format != "wav")) {
            return false;
        }
        if (format == "mp3" && (track.codec != "mp3" || track.channels > 2)) {
            return false;
        }
        if (format == "wav" && std::ranges::find(kPcm, track.codec) == kPcm.end()) {
            return false;
        }
        ++audios;
    }
    return audios == 1;
}

Result<Presentation> DirectAudio::Prepare(const Context& /*context*/, const Source& source, const Info& info) {
    if (!Supports(info)) {
        return Fail(kUnsupported);
    }
    // `Supports` has let through only "mp3" and "wav", so whatever is not WAV here is MP3.
    const bool wav = EqualIgnoringCase(info.format.name, "wav");
    const std::string entry = wav ? "audio.wav" : "audio.mp3";
    const std::string type = wav ? "audio/wav" : "audio/mpeg";
    // A missing or negative duration becomes 0 in the presentation, and does not stop the file
    // from being served.
    const double duration = ParsedDuration(info).value_or(0);
    return Presentation{
        .audioOnly = true,
        .entryPath = entry,
        .contentType = type,
        .mode = "direct-audio",
        .duration = duration > 0 ? duration : 0,
        .handler = ServeStoreFile(source, "/" + entry, type),
    };
}

// Tests a copy of the tracks as if the file were already an MP4. Text subtitles are relabelled
// "mov_text", the one subtitle codec that `SupportsTracks` takes, so "subrip" passes. A subtitle
// codec outside the text list refuses the whole file.
bool MatroskaCompatible(const Info& info) {
    static const std::vector<std::string_view> kText = {"ass", "ssa", "text", "subrip", "webvtt", "mov_text"};
    if (!InList(info.format.name, "matroska")) {
        return false;
    }
    std::vector<Track> tracks = info.tracks;
    for (Track& track : tracks) {
        if (track.type == "subtitle") {
            if (std::ranges::find(kText, track.codec) == kText.end()) {
                return false;
            }
            track.codec = "mov_text";
        }
    }
    // "mp4" is passed instead of the real format name, which the container test would refuse.
    return Direct::SupportsTracks("mp4", tracks);
}

}  // namespace tovrel::delivery
