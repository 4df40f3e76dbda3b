/*
 * Prepares stretches of the playing file by letting FFmpeg read them through a capture, which
 * records the blocks that were touched. `prepare` first tries the blocks listed in a manifest, and
 * runs FFmpeg only if they cannot be pinned or the picture is missing. The timeline is measured
 * separately and cached under the file's key. Work that needs FFmpeg goes through the gate first,
 * then takes a slot, and only then starts its time limit. `ReadSpan` uses the session's timeline
 * to turn a span's start into the file's own time.
 */
#include "app/playback/seek/SpanPreparer.h"

#include <cmath>

#include "base/AtomicFile.h"
#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/JsonReader.h"
#include "base/Log.h"
#include "base/Text.h"
#include "ffmpeg/MediaInfo.h"
#include "ffmpeg/RunOnCapture.h"
#include "ffmpeg/Seek.h"
#include "ffmpeg/Timeline.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kLoggedCharacters = 800;
constexpr std::size_t kLengthBytes = 64;
constexpr std::size_t kRunsBytes = 64 * 1024;

// The span is stored beside its blocks because the file name holds it only in whole milliseconds:
// starts of 10.0001 and 10.0004 s share the name with 10000, and the comparison on reading tells
// them apart.
struct SeekManifest {
    Span span;
    std::vector<std::int64_t> blocks;
};

json::Value ToJson(const SeekManifest& manifest) {
    return json::Object{
        {"start", manifest.span.start}, {"seconds", manifest.span.seconds}, {"blocks", manifest.blocks}};
}

Result<void> FromJson(const json::Value& value, SeekManifest& manifest) {
    return json::Reader(value)
        .Read("start", manifest.span.start)
        .Read("seconds", manifest.span.seconds)
        .Read("blocks", manifest.blocks)
        .Finish();
}

/// None when the manifest is missing, damaged or of another span.
std::vector<std::int64_t> RememberedBlocks(const std::string& path, Span span) {
    const auto manifest = json::Decode<SeekManifest>(ReadFile(path).value_or(""));
    return manifest && manifest->span == span ? manifest->blocks : std::vector<std::int64_t>();
}

// Rounds rather than truncates, so 1.9996 s gives 2000; a value too large for the integer
// saturates.
std::int64_t Milliseconds(double seconds) {
    return SaturatingCast<std::int64_t>(std::round(seconds * 1000));
}

// Also tells a picture that was really written from an empty temporary file.
bool HasContent(const std::string& path) {
    const auto info = Stat(path);
    return info && info->size > 0;
}

}  // namespace

// The wish for an image is part of the cache name, so the same span with and without a picture has
// two manifests.
Result<PreparedSeek> SpanPreparer::prepare(const Context& context, Image image, Span span) const {
    TRY(context.Check());
    const bool withImage = image == Image::Wanted;
    const std::string base =
        services_.CachePath("seeks", fmt::format("v1-{}-{}-{}-{}", services_.session.file().key,
                                                 Milliseconds(span.start), Milliseconds(span.seconds), withImage));
    const std::string manifestPath = base + ".json";
    const std::string imagePath = withImage ? base + ".jpg" : "";
    // A picture without its blocks, or blocks without their picture, still leads to an FFmpeg run;
    // only both together are answered from the cache.
    const bool lacksImage = withImage && !HasContent(imagePath);

    if (!lacksImage) {
        if (auto pins = PinCached(RememberedBlocks(manifestPath, span))) {
            return PreparedSeek{imagePath, std::move(*pins)};
        }
    }

    TRY_ASSIGN(const CancelScope preparation, gate_.preparationContext(context));
    ++services_.app.load.seekBusy;
    // Lowers the count on every way out from here, including the early returns hidden in the `TRY`
    // macros.
    const Defer idle([this] { --services_.app.load.seekBusy; });
    TRY_ASSIGN(const auto slot, services_.app.ffmpeg.TakeSlot(preparation.context()));
    // Started after the slot is taken, so time spent waiting for the gate or for other FFmpeg jobs
    // does not eat into the limit.
    const CancelScope limited(preparation.context(), kSeekJobLimit);

    // An existing picture is not made again when only the blocks are gone.
    TRY_ASSIGN(const Blocks blocks, ReadSpan(limited.context(), span, lacksImage ? imagePath : ""));
    // Blocks that were read may have left the cache since, so they are pinned and checked again
    // before the span is called ready. The manifest is written only after that.
    auto pins = PinCached(blocks);
    if (!pins) {
        return Fail("seek window incomplete");
    }
    services_.WriteCache(manifestPath, json::Encode(SeekManifest{span, blocks}), ".seek-");
    return PreparedSeek{imagePath, std::move(*pins)};
}

// Transport streams may have several runs of time and are tried in three steps: remembered runs, a
// full reading of the timestamps, then the plain length as one run. Other files need only their
// length, kept as bare text. A cached value that is unreadable, empty or not positive is measured
// anew.
Result<Timeline> SpanPreparer::measureTimeline(const Context& context) const {
    const stream::File& file = services_.session.file();
    if (ffmpeg::IsTransportStream(file.entry.name)) {
        const std::string path = services_.CachePath("seeks", fmt::format("v1-{}-runs.json", file.key));
        if (Timeline remembered =
                ffmpeg::RunsFromJson(json::Parse(ReadFile(path, kRunsBytes).value_or("")).value_or(json::Value()));
            !remembered.runs().empty()) {
            return remembered;
        }
        if (auto runs = MeasureRuns(context); runs && !runs->runs().empty()) {
            services_.WriteCache(path, json::Encode(ffmpeg::RunsToJson(*runs)), ".runs-");
            return runs;
        }
        // A canceled measurement must not be mistaken for a file that is too long, or the single
        // run would be remembered for good.
        TRY(context.Check());
        // Too long to read through, it is taken for one run from its first timestamp to its last, from now on.
        TRY_ASSIGN(const double length, MeasureLength(context));
        Timeline whole({{0, length}});
        services_.WriteCache(path, json::Encode(ffmpeg::RunsToJson(whole)), ".runs-");
        return whole;
    }
    const std::string path = services_.CachePath("seeks", fmt::format("v1-{}-length.json", file.key));
    if (const auto remembered = ParseNumber<double>(ReadFile(path, kLengthBytes).value_or(""));
        remembered && std::isfinite(*remembered) && *remembered > 0) {
        return Timeline({{0, *remembered}});
    }
    TRY_ASSIGN(const double length, MeasureLength(context));
    services_.WriteCache(path, fmt::format("{}", length), ".length-");
    return Timeline({{0, length}});
}

// Every timestamp is read, which for a file on a server costs no more than the capture allows.
Result<Timeline> SpanPreparer::MeasureRuns(const Context& context) const {
    TRY_ASSIGN(const CancelScope preparation, gate_.preparationContext(context));
    TRY_ASSIGN(const auto slot, services_.app.ffmpeg.TakeSlot(preparation.context()));
    const CancelScope limited(preparation.context(), kSeekJobLimit);
    const stream::File& file = services_.session.file();
    const stream::Capture capture = remote::IsLocal(*file.fs) ? services_.app.store.SourceURL(limited.context(), file)
                                                              : services_.app.store.Capture(limited.context(), file);
    TRY_ASSIGN(Timeline timeline,
               ffmpeg::MeasureTimeline(services_.app.ffmpeg, limited.context(), capture.url(), &capture));
    // FFmpeg may finish normally although the capture failed underneath it, so its timeline is
    // used only if the capture has no error.
    TRY(capture.Err());
    return timeline;
}

// Asks for the container's format data and the last packets in one probe, and leaves it to
// `MeasuredLength` to derive the length from both.
Result<double> SpanPreparer::MeasureLength(const Context& context) const {
    TRY_ASSIGN(const CancelScope preparation, gate_.preparationContext(context));
    TRY_ASSIGN(const auto slot, services_.app.ffmpeg.TakeSlot(preparation.context()));
    const CancelScope limited(preparation.context(), kSeekJobLimit);
    const stream::Capture capture = services_.app.store.Capture(limited.context(), services_.session.file());
    std::vector<std::string> show = {"-show_format"};
    show.insert(show.end(), ffmpeg::kLastPackets.begin(), ffmpeg::kLastPackets.end());
    TRY_ASSIGN(const std::string output,
               ffmpeg::RunProbe(services_.app.ffmpeg, limited.context(), show, capture.url(), &capture));
    TRY_ASSIGN(const ffmpeg::Info info, json::Decode<ffmpeg::Info>(output));
    const auto length = ffmpeg::MeasuredLength(info);
    if (!length) {
        return Fail("no length");
    }
    return *length;
}

std::optional<stream::Hold> SpanPreparer::PinCached(const Blocks& blocks) const {
    const stream::File& file = services_.session.file();
    // Pinned first, so that no prune can come between the look and the pin.
    stream::Hold pins = services_.app.store.Pin(file, blocks);
    return services_.app.store.AllCached(file, blocks) ? std::optional(std::move(pins)) : std::nullopt;
}

// The picture and the copy are separate runs: with both as outputs of one, FFmpeg decodes the whole span.
Result<SpanPreparer::Blocks> SpanPreparer::ReadSpan(const Context& context, Span span,
                                                    const std::string& newImage) const {
    const stream::Capture capture = services_.app.store.Capture(context, services_.session.file());
    // The span counts along the file's runs of time, FFmpeg in the file's own time.
    const double start = services_.session.timeline().FileTime(span.start);
    if (!newImage.empty()) {
        // FFmpeg writes to the temporary file, and the picture gets its final name only once it is
        // known to have content. An early return leaves `newImage` without a half-written picture.
        TRY_ASSIGN(auto picture, AtomicFile::Create(newImage, ".seek-", ".jpg"));
        ffmpeg::SeekArguments seek = ffmpeg::SeekArgumentsFor(services_.session.file().entry.name, start);
        // `-y` is needed because the temporary file already exists when FFmpeg opens it.
        seek.output.insert(seek.output.end(), {"-map", "0:v:0", "-frames:v", "1", "-vf",
                                               DisplayRange(context, capture) + ffmpeg::kPreviewPicture, "-an", "-sn",
                                               "-dn", "-threads", "1", "-update", "1", "-y", picture.file().path()});
        TRY(Run(context, capture, span, seek));
        // FFmpeg can succeed without delivering a frame, for instance when the seek lands past the
        // last picture.
        if (!HasContent(picture.file().path())) {
            return Fail(fmt::format("no preview at {:.2f}s", span.start));
        }
        TRY(picture.Commit(Durability::Cache));
    }
    // The player seeks as FFmpeg's input does, so these are the blocks that it needs.
    TRY(Run(context, capture, span,
            {.input = {"-ss", TimeArgument(start)},
             .output = {"-map", "0:v:0", "-map", "0:a?", "-t", TimeArgument(span.seconds), "-c", "copy", "-f", "null",
                        "-"}}));
    TRY(capture.Err());
    // Both runs share the capture, so the list also holds the blocks that a new picture needed.
    return capture.Blocks();
}

// Held under the lock while FFmpeg is asked, so threads that arrive together wait for one answer
// instead of each probing. A failure is not remembered: this picture goes without the filters, and
// the next call asks again.
std::string SpanPreparer::DisplayRange(const Context& context, const stream::Capture& capture) const {
    std::lock_guard lock(mutex_);
    if (!displayRange_) {
        const auto transfer = ffmpeg::VideoTransfer(services_.app.ffmpeg, context, capture.url(), &capture);
        if (!transfer) {
            return "";
        }
        displayRange_ = ffmpeg::DisplayRangeFilters(*transfer);
    }
    return *displayRange_;
}

Result<void> SpanPreparer::Run(const Context& context, const stream::Capture& capture, Span span,
                               const ffmpeg::SeekArguments& arguments) const {
    ffmpeg::Job job{.priority = ffmpeg::Priority::Background,
                    .arguments = {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-filter_threads",
                                  "1", "-rw_timeout", "10000000"}};
    // The order matters: FFmpeg applies options to the file that follows them, so the input's come
    // before `-i` and the output's after the URL.
    job.arguments.insert(job.arguments.end(), arguments.input.begin(), arguments.input.end());
    job.arguments.insert(job.arguments.end(), {"-i", capture.url()});
    job.arguments.insert(job.arguments.end(), arguments.output.begin(), arguments.output.end());

    const ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(services_.app.ffmpeg, context, capture, job);
    // Being canceled is ordinary here and is not logged; other failures go to the log only when
    // debugging, with the start of FFmpeg's output.
    if (!outcome.status && !outcome.status.error().Is(ErrorKind::Canceled) && DebugEnabled()) {
        Log("Seek preparation {:.2f}s: {}: {}", span.start, outcome.status.error().text(),
            FirstCharacters(outcome.log, kLoggedCharacters));
    }
    return outcome.status;
}

}  // namespace tovrel::app
