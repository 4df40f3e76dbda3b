/*
 * Turns queued videos into JPEG files with FFmpeg, which reads them through a capture URL, and
 * announces each picture with an event. Work registers the entry with the store and reuses a
 * picture that exists. Otherwise it waits for playback to leave room and calls Make, which tries
 * the offsets in turn. The picture is written under a partial name and then renamed, so the final
 * path does not show a half-written one.
 */
#include "app/browse/Thumbnails.h"

#include "app/browse/PlaybackGate.h"
#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Text.h"
#include "ffmpeg/MediaInfo.h"
#include "ffmpeg/RunOnCapture.h"
#include "ffmpeg/Seek.h"
#include "stream/LoopbackServer.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

// The range probe and each offset get this limit separately, so one video may take up to 3 × 18 =
// 54 seconds of attempts while it holds its slot.
constexpr Duration kAttemptTimeout = 18s;
/// In seconds. The first frame is often black, but a very short video has no other to offer.
constexpr double kOffsets[] = {3, 0};
constexpr std::size_t kLoggedCharacters = 1200;

bool HasContent(const std::string& file) {
    const auto info = Stat(file);
    return info && info->size > 0;
}

/// Empty when the file does not say, or cannot be read.
std::string DisplayRange(const ffmpeg::Runner& runner, const Context& context, const stream::Capture& capture) {
    const CancelScope probe(context, kAttemptTimeout);
    const auto transfer = ffmpeg::VideoTransfer(runner, probe.context(), capture.url(), &capture);
    return transfer ? ffmpeg::DisplayRangeFilters(*transfer) : "";
}

ffmpeg::Job FrameJob(const stream::File& file, const std::string& url, double offset, const std::string& filters,
                     const std::string& output) {
    // FFmpeg applies options to the next file named, so the seek comes in two parts: one before
    // the input and one after it.
    const ffmpeg::SeekArguments seek = ffmpeg::SeekArgumentsFor(file.entry.name, offset);
    ffmpeg::Job job{
        .priority = ffmpeg::Priority::Background,
        .arguments = {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-filter_threads", "1",
                      "-rw_timeout", "10000000"},
    };
    job.arguments.insert(job.arguments.end(), seek.input.begin(), seek.input.end());
    job.arguments.insert(job.arguments.end(), {"-i", url});
    job.arguments.insert(job.arguments.end(), seek.output.begin(), seek.output.end());
    // The second thread limit is for the encoder, the earlier one for the decoder. Overwriting
    // lets a run replace a partial file that was left behind. No separator is put between the
    // filters and the preview filter.
    job.arguments.insert(job.arguments.end(),
                         {"-an", "-sn", "-dn", "-frames:v", "1", "-vf", filters + ffmpeg::kPreviewPicture, "-threads",
                          "1", "-update", "1", "-y", output});
    return job;
}

}  // namespace

std::string Thumbnails::PathOf(const stream::File& file) const {
    return path::Join(services_.cache, "thumbnails", file.key + ".jpg");
}

bool Thumbnails::Make(const Context& context, const stream::File& file, const std::string& output) const {
    const stream::Capture capture = services_.store.SourceURL(context, file);
    // Held until the method returns, so it covers the probe and both attempts.
    const auto slot = services_.ffmpeg.TakeSlot(context);
    if (!slot) {
        return false;
    }
    // It keeps the .jpg ending, from which FFmpeg picks the output format, and the folder, so the
    // rename stays within it.
    const std::string partial = output + ".part.jpg";
    const std::string filters = DisplayRange(services_.ffmpeg, context, capture);
    for (const double offset : kOffsets) {
        const CancelScope attempt(context, kAttemptTimeout);
        const ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(services_.ffmpeg, attempt.context(), capture,
                                                             FrameJob(file, capture.url(), offset, filters, partial));
        // FFmpeg can succeed without writing a frame, for example when it seeks to 3 seconds in a
        // 2-second video. The size check catches that, and offset 0 is tried next.
        if (outcome.status && HasContent(partial) && Rename(partial, output)) {
            caches_.cacheWritten();
            return true;
        }
        std::ignore = Remove(partial);
        // Looks at the caller's context, not the attempt's: a timeout moves on to the next offset,
        // while an ended view stops here without a log line.
        if (context.Done()) {
            break;
        }
        if (!outcome.status) {
            // The URLs are replaced before the text is cut, so the cut cannot leave part of one
            // unrecognized.
            Log("Thumbnail failed: {}: {}", stream::WithoutLoopbackURLs(outcome.status.error().text(), file.entry.name),
                FirstCharacters(stream::WithoutLoopbackURLs(outcome.log, file.entry.name), kLoggedCharacters));
        }
    }
    return false;
}

void Thumbnails::Work(const Context& context, ThumbQueue& queue, const BrowserMedia::View& view) const {
    while (const auto entry = queue.Next(context)) {
        const stream::File file = services_.store.Register(view.source.fs(), *entry);
        const std::string image = PathOf(file);
        // A picture that exists is announced at once, without waiting for playback.
        const bool ready =
            HasContent(image) || (WaitForBufferAndSeeks(context, services_.load) && Make(context, file, image));
        if (ready && !context.Done()) {
            services_.events.event("thumbnail",
                                   {{"path", entry->path}, {"image", image}, {"generation", view.generation}});
        }
    }
}

}  // namespace tovrel::app
