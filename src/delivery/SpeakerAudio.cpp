/*
 * Turns a playing audio file into a presentation that a network speaker can fetch over HTTP. A
 * file whose format the speaker accepts goes out through the store unchanged; otherwise FFmpeg
 * converts it into the cache folder, and the finished file is checked, renamed and opened from
 * there. Cache hits and fresh conversions end in the same opening step, which pins the entry until
 * the presentation is closed. That step also sets a flag that makes later preparations of the same
 * object take the conversion path. The cache mutex covers pins and pruning, and is not held while
 * FFmpeg runs.
 */
#include "delivery/SpeakerAudio.h"

#include <algorithm>
#include <chrono>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "delivery/Strategies.h"
#include "ffmpeg/RunOnCapture.h"
#include "http/Content.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::delivery {

namespace {

constexpr double kSampleRate = 44100;
// 16-bit stereo takes 4 bytes a sample frame, so this is 176400 bytes per second.
constexpr double kBytesPerSecond = kSampleRate * 4;
/// The largest data chunk that a WAV header can describe, rounded down to whole 64 KiB.
constexpr double kWavLimit = 4294901760;
// Also the smallest size that `openCached` accepts, for FLAC as well as WAV.
constexpr std::int64_t kWavHeader = 44;
constexpr auto kConversionLimit = 2h;
constexpr auto kPrebufferLimit = 12s;

const std::vector<std::string> kMp3Types = {"audio/mpeg", "audio/mp3"};
const std::vector<std::string> kWavTypes = {"audio/wav", "audio/x-wav", "audio/vnd.wave"};
const std::vector<std::string> kFlacTypes = {"audio/flac", "audio/x-flac"};

const char* const kAudioOnly = "network speakers currently support audio files only";

struct Target {
    std::string extension;
    std::string codec;
    std::string type;
};

// Wall-clock time, as it becomes a file's modification time and not a measure of elapsed time.
std::int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A local file is given to FFmpeg by path. A source without a file system counts as not local and
// is read through the store.
bool IsLocalFile(const Source& source) {
    return source.file.fs && remote::IsLocal(*source.file.fs);
}

// Zero and negative durations count as absent, so callers can use the value as a length without
// checking it again.
std::optional<double> UsableDuration(const Info& info) {
    const auto seconds = ParsedDuration(info);
    return seconds && *seconds > 0 ? seconds : std::nullopt;
}

// Subtitle and data tracks are ignored. One audio track with cover art passes; two audio tracks,
// or a real picture track, do not.
bool AudioAlone(const Info& info) {
    int audios = 0;
    for (const Track& track : info.tracks) {
        if (track.type == "video" && !track.IsCoverArt()) {
            return false;
        }
        audios += track.type == "audio" ? 1 : 0;
    }
    return audios == 1;
}

}  // namespace

bool SpeakerAudio::Supports(const Info& info) const {
    return AudioAlone(info);
}

// The order of `offered` decides, not that of `formats`, and the result keeps the spelling of
// `offered`. With `formats` holding only "audio/x-wav", the WAV list gives "audio/x-wav"; with "*"
// it gives its first entry, "audio/wav".
std::string SpeakerAudio::accepts(const std::vector<std::string>& offered) const {
    for (const std::string& type : offered) {
        for (const std::string& format : formats) {
            if (format == "*" || EqualIgnoringCase(format, type)) {
                return type;
            }
        }
    }
    return {};
}

Result<Presentation> SpeakerAudio::Prepare(const Context& context, const Source& source, const Info& info) {
    if (!AudioAlone(info)) {
        return Fail(kAudioOnly);
    }
    std::string filter;
    if (source.equalizer) {
        TRY(source.equalizer->Validate());
        // An equalizer that changes nothing gives an empty filter, and is then treated like no
        // equalizer at all.
        filter = source.equalizer->Filter(kSampleRate);
    }
    std::string candidate;
    if (info.format.name == "mp3") {
        candidate = accepts(kMp3Types);
    } else if (info.format.name == "wav") {
        candidate = accepts(kWavTypes);
    }
    // `DirectAudio` is stricter than `AudioAlone`: it also checks codec and channel count and
    // refuses subtitle tracks. A file that fails there can still be converted.
    if (filter.empty() && !prepared_ && !candidate.empty() && DirectAudio().Supports(info)) {
        return serveDirect(context, source, info, candidate);
    }
    return convert(context, source, info, filter);
}

// Takes entry name and duration from `DirectAudio`, but replaces its content type with the one the
// speaker accepted, and its handler with one that adds the DLNA headers.
Result<Presentation> SpeakerAudio::serveDirect(const Context& context, const Source& source, const Info& info,
                                               const std::string& type) {
    TRY_ASSIGN(Presentation presentation, DirectAudio().Prepare(context, source, info));
    presentation.contentType = type;
    // Only a file that comes through the store gains from fetching ahead. The callback keeps
    // `this`, so this object must outlive the presentation.
    if (!IsLocalFile(source)) {
        presentation.prepareSeek = [this, source](const Context& seekContext, double seconds) {
            return prepareSeek(seekContext, seconds, source);
        };
    }
    presentation.handler = [store = source.store, file = source.file, path = "/" + presentation.entryPath, type](
                               http::ResponseWriter& writer, const http::ServerRequest& request) {
        if (request.path != path) {
            writer.NotFound();
            return;
        }
        dlnaHeaders(writer.headers(), request, false);
        store->ServeFile(writer, request, file, type);
    };
    return presentation;
}

// The order of steps matters: choose a format, enter the gate, look in the cache, and only then
// take a media slot and make room. A cache hit thus costs neither a slot nor a conversion.
Result<Presentation> SpeakerAudio::convert(const Context& context, const Source& source, const Info& info,
                                           const std::string& filter) {
    Target target;
    // WAV is preferred, and FLAC is taken when the speaker does not accept WAV.
    if (auto type = accepts(kWavTypes); !type.empty()) {
        target = {"wav", "pcm_s16le", std::move(type)};
    } else if (auto flac = accepts(kFlacTypes); !flac.empty()) {
        target = {"flac", "flac", std::move(flac)};
    } else {
        return Fail("speaker does not advertise a supported audio format (MP3, WAV or FLAC)");
    }
    // The duration is needed twice: to estimate the output size, and to check that the finished
    // file is complete.
    const auto duration = UsableDuration(info);
    if (!duration) {
        return Fail("audio has no finite duration for speaker preparation");
    }
    const double estimate = *duration * kBytesPerSecond;
    // At 176400 bytes per second the limit is reached after about 24347 s, or 6 h 45 min. Longer
    // audio switches to FLAC if the speaker takes it.
    if (target.extension == "wav" && estimate > kWavLimit) {
        auto flac = accepts(kFlacTypes);
        if (flac.empty()) {
            return Fail(
                "this audio is too long for a standard WAV; use a FLAC-capable speaker or bypass EQ for direct "
                "playback");
        }
        target = {"flac", "flac", std::move(flac)};
    }

    // Held until the return. As the cache is looked up after the wait, a task that queued here can
    // find the file that the task before it made.
    TRY_ASSIGN(const auto gate, cache_.EnterGate(context));
    TRY(MakeFolders(cache_.folder()));
    const std::string final = SpeakerCacheName(cache_.folder(), source.file.key, filter, target.extension);
    // Only a missing entry leads on to a conversion. A hit is returned, and so is any other error.
    if (auto cached = openCached(final, target.extension, target.type, *duration);
        cached || !cached.error().Is(ErrorKind::NotExist)) {
        return cached;
    }
    if (source.progress) {
        source.progress("Preparing audio for the speaker… Local playback continues.");
    }
    TRY_ASSIGN(const auto slot, cache_.TakeMediaSlot(context));
    {
        // Makes room before writing. With a budget of 4 GiB, an hour of audio (635040000 bytes)
        // has the cache pruned to 3659927296 bytes. The estimate can exceed the budget, hence the
        // floor at 0. The block ends the lock before the long FFmpeg run and before `openCached`,
        // which locks the same mutex.
        const std::lock_guard guard(cache_.mutex());
        cache_.PruneLocked(std::max<std::int64_t>(0, cache_.Budget() - static_cast<std::int64_t>(estimate)));
    }
    // Created only to reserve a unique name, and closed at once because FFmpeg writes the file
    // itself. It lies in the cache folder, so the later rename stays within one folder.
    TRY_ASSIGN(auto temporary, OpenFile::CreateUnique(cache_.folder(), ".remux-", ".part"));
    const std::string part = temporary.path();
    std::ignore = temporary.Close();
    // Cleans up on every return. After a successful rename there is nothing left under this name,
    // so the result is ignored.
    const Defer removePart([&part] { std::ignore = Remove(part); });

    // The two hours cover the conversion and the inspection of its result, but not the waits for
    // the gate and the slot.
    const CancelScope limit(context, kConversionLimit);
    std::optional<stream::Capture> capture;
    std::string input = source.file.entry.path;
    if (!IsLocalFile(source)) {
        capture.emplace(source.store->WatchedURL(limit.context(), source.file));
        input = capture->url();
    }
    // Resampling must come first, because the equalizer filter was computed for 44100 Hz and would
    // act on other frequencies at another rate.
    std::string audioFilter = fmt::format("aresample={}", static_cast<int>(kSampleRate));
    if (!filter.empty()) {
        audioFilter += "," + filter;
    }
    // `-y` is needed because the reserved file already exists, and `-f` because its ".part" name
    // tells FFmpeg no format.
    const ffmpeg::Job job{
        .arguments = {"-nostdin",
                      "-v",
                      "error",
                      "-y",
                      "-threads",
                      "1",
                      "-rw_timeout",
                      "20000000",
                      "-i",
                      input,
                      "-map",
                      "0:a:0",
                      "-vn",
                      "-sn",
                      "-dn",
                      "-map_metadata",
                      "-1",
                      "-filter_threads",
                      "1",
                      "-af",
                      audioFilter,
                      "-ar",
                      "44100",
                      "-ac",
                      "2",
                      "-c:a",
                      target.codec,
                      "-f",
                      target.extension,
                      part},
        .onOutput = [](std::string_view) -> Result<void> { return {}; },
        .onLog = [](std::string_view) -> Result<void> { return {}; },
    };
    const auto run = capture ? ffmpeg::RunOnCapture(cache_.runner(), limit.context(), *capture, job)
                             : cache_.runner().Run(limit.context(), job);
    if (!run.status) {
        // A timeout or cancellation also makes FFmpeg fail, so it is looked for first and reported
        // as itself.
        if (limit.context().Done()) {
            return Fail(limit.context().Err());
        }
        return Fail("could not prepare speaker audio; local playback is still available");
    }
    // Checked under the temporary name, so that a truncated or unreadable result does not get the
    // final name that later sessions look up.
    const auto made = InspectMedia(cache_.runner(), limit.context(), part);
    if (!made || !AudioAlone(*made) || !SameDuration(*made, info)) {
        return Fail("prepared speaker audio did not pass validation");
    }
    // Tests the caller's context, so a session cancelled in the meantime adds no entry.
    TRY(context.Check());
    TRY(Rename(part, final));
    return openCached(final, target.extension, target.type, *duration);
}

// Holds the mutex from opening to pinning, so no prune can remove the file in between. The caller
// must not hold it already.
Result<Presentation> SpeakerAudio::openCached(const std::string& path, const std::string& extension,
                                              const std::string& type, double duration) {
    const std::lock_guard guard(cache_.mutex());
    TRY_ASSIGN(auto opened, OpenFile::Open(path));
    auto file = std::make_shared<OpenFile>(std::move(opened));
    const auto facts = file->Stat();
    if (!facts || facts->size < kWavHeader) {
        std::ignore = file->Close();
        return Fail("invalid prepared audio");
    }
    // Must come before the prune below, which could otherwise remove this very entry.
    cache_.PinLocked(path);
    const std::int64_t now = NowNanoseconds();
    std::ignore = SetModified(path, now);
    cache_.PruneLocked(cache_.Budget());
    prepared_ = true;
    const std::string name = "audio." + extension;
    return Presentation{
        .audioOnly = true,
        .entryPath = name,
        .contentType = type,
        .mode = "speaker-audio",
        .duration = duration,
        .handler =
            [file, path = "/" + name, type, modified = now](http::ResponseWriter& writer,
                                                            const http::ServerRequest& request) {
                if (request.path != path) {
                    writer.NotFound();
                    return;
                }
                dlnaHeaders(writer.headers(), request, true);
                writer.headers().Set("Content-Type", type);
                http::ServeOpenFile(writer, request, *file, modified);
            },
        .close = Once([cache = &cache_, file, path] {
            // A second run would drop a pin that another session holds on the same path, as pins
            // are counted; `Once` prevents that. The final prune can then remove this entry too if
            // the cache is over budget.
            std::ignore = file->Close();
            const std::lock_guard guard(cache->mutex());
            cache->UnpinLocked(path);
            cache->PruneLocked(cache->Budget());
        }),
    };
}

// FFmpeg copies four seconds from the position to a null output. Its output is of no use; the
// point is that its reads pass through the store. A position of 12.3456 is passed as "12.346".
Result<void> SpeakerAudio::prepareSeek(const Context& context, double position, const Source& source) const {
    // The 12 s include the wait for a media slot.
    const CancelScope limit(context, kPrebufferLimit);
    TRY_ASSIGN(const auto slot, cache_.TakeMediaSlot(limit.context()));
    const stream::Capture capture = source.store->Capture(limit.context(), source.file);
    const ffmpeg::Job job{
        .arguments = {"-nostdin",
                      "-v",
                      "error",
                      "-threads",
                      "1",
                      "-rw_timeout",
                      "10000000",
                      "-ss",
                      fmt::format("{:.3f}", position),
                      "-i",
                      capture.url(),
                      "-map",
                      "0:a:0",
                      "-t",
                      "4",
                      "-c",
                      "copy",
                      "-f",
                      "null",
                      "-"},
        .onOutput = [](std::string_view) -> Result<void> { return {}; },
        .onLog = [](std::string_view) -> Result<void> { return {}; },
    };
    if (!cache_.runner().Run(limit.context(), job).status) {
        if (limit.context().Done()) {
            return Fail(limit.context().Err());
        }
        return Fail("could not buffer audio at the requested position");
    }
    // FFmpeg can end normally although a read of the capture failed, so the capture has the last
    // word.
    return capture.Err();
}

void dlnaHeaders(http::Headers& response, const http::ServerRequest& request, bool converted) {
    response.Set("Transfermode.dlna.org", "Streaming");
    // The feature line is sent only to a renderer that asks for it. CI is 1 for converted audio
    // and 0 for the source file.
    if (!request.headers.Get("getcontentFeatures.dlna.org").empty()) {
        response.Set("Contentfeatures.dlna.org",
                     fmt::format("DLNA.ORG_OP=01;DLNA.ORG_CI={};DLNA.ORG_FLAGS=01700000000000000000000000000000",
                                 converted ? 1 : 0));
    }
}

std::string SpeakerCacheName(const std::string& folder, const std::string& key, const std::string& filter,
                             const std::string& extension) {
    // The filter is hashed too, so each equalizer setting has its own entry. Changing the version
    // text makes all entries with the old one miss.
    return path::Join(folder, Sha256HexOfFields({"speaker-audio-v1", key, filter, extension}) + "." + extension);
}

}  // namespace tovrel::delivery
