/*
 * Turns a position into a window of sound on a fixed grid and sends that window's peaks as a
 * session event. One task at a time is current: a request for another window cancels it, and a
 * serial keeps the old task from changing the new one's state. Peaks come from the cache or from
 * FFmpeg's decoded samples. Ogg files are first measured once for chained songs, because that
 * decides how FFmpeg must seek and whether a duration is sent along.
 */
#include "app/playback/seek/Waveform.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app/playback/seek/WaveformPeaks.h"
#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "ffmpeg/RunOnCapture.h"
#include "ffmpeg/Timeline.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr double kGridSeconds = 30;
/// How far inside its window a position lies at least.
constexpr double kMarginSeconds = 15;
constexpr auto kRetryDelay = 2s;

// Windows of 60 s begin every 30 s, so neighbors overlap by half. Position 44 gives floor(29 / 30)
// = 0 and the window from 0, position 45 gives the one from 30, and position 10 would give -30,
// which is raised to 0. Away from the file's start, a position thus lies 15 s or more from both
// ends.
std::int64_t WindowStart(double position) {
    return SaturatingCast<std::int64_t>(
        std::max(0.0, kGridSeconds * std::floor((position - kMarginSeconds) / kGridSeconds)));
}

// Each peak takes two bytes, so an odd size marks a damaged file. No bytes at all is valid.
bool ArePeaks(const Result<std::string>& bytes) {
    return bytes && bytes->size() <= WaveformPeaks::kMaxBytes && bytes->size() % 2 == 0;
}

/// Of songs chained in one Ogg file each counts from 0, and FFmpeg's reader, once sought, stops at the end of the song
/// that it landed in. Read from the start, the chain is one, and the window is found by decoding up to it.
std::vector<std::string> DecodeArguments(const std::string& url, bool chained, std::int64_t start) {
    std::vector<std::string> arguments = {"-nostdin", "-v", "error", "-threads", "1", "-filter_threads", "1"};
    // Before `-i` this makes FFmpeg seek in the input; after it, FFmpeg decodes from the start and
    // discards what comes earlier.
    const std::vector<std::string> seek = {"-ss", std::to_string(start)};
    if (!chained) {
        arguments.insert(arguments.end(), seek.begin(), seek.end());
    }
    arguments.insert(arguments.end(), {"-i", url});
    if (chained) {
        arguments.insert(arguments.end(), seek.begin(), seek.end());
    }
    arguments.insert(arguments.end(),
                     {"-t", "60", "-vn", "-sn", "-dn", "-ac", "1", "-ar", "8000", "-f", "s16le", "pipe:1"});
    return arguments;
}

}  // namespace

void Waveform::requestWaveform(double position) {
    const std::int64_t start = WindowStart(position);
    std::lock_guard lock(mutex_);
    // The same window is asked for again only after a failure, and then not before the retry delay
    // is over. Another window is started at once.
    if (start == waveStart_ && (waveStarted_ || Clock::now() < waveRetry_)) {
        return;
    }
    waveStarted_ = true;
    waveStart_ = start;
    waveCancel_.Cancel();
    // The limit runs from the request, so here it includes the wait for an FFmpeg slot.
    CancelScope scope(tasks_.context(), kSeekJobLimit);
    waveCancel_ = scope.canceler();
    tasks_.Spawn([this, start, serial = ++waveSerial_, scope = std::move(scope)] {
        const auto delivered = Deliver(scope.context(), start);
        std::lock_guard finishing(mutex_);
        // A task that was replaced also ends in failure, but the state now belongs to its
        // successor.
        if (!delivered && waveSerial_ == serial) {
            waveStarted_ = false;
            waveRetry_ = Clock::now() + kRetryDelay;
        }
    });
}

Result<void> Waveform::Deliver(const Context& context, std::int64_t start) const {
    const std::string path =
        services_.CachePath("playlist", fmt::format("{}-wave-{}.bin", services_.session.file().key, start));
    // One byte more than is allowed, so that an oversized file shows as such in `ArePeaks`.
    auto peaks = ReadFile(path, WaveformPeaks::kMaxBytes + 1);
    // Needed even when the peaks are cached, since the event carries the chain's duration.
    const std::optional<double> chain = ChainLength(context);
    if (!ArePeaks(peaks)) {
        // Until the file is known to be a single song, it may be a chain.
        const bool chained = ffmpeg::IsOgg(services_.session.file().entry.name) && (chain || !ChainMeasured());
        peaks = Decode(context, start, chained);
        TRY(peaks);
        services_.WriteCache(path, *peaks, ".wave-");
    }
    json::Object fields{{"start", start}, {"rate", WaveformPeaks::kPerSecond}, {"peaks", EncodeBase64(*peaks)}};
    if (chain) {
        fields.Set("duration", *chain);
    }
    TRY(context.Check());
    services_.session.event("waveform", std::move(fields));
    return {};
}

// The outer optional says whether the file was measured, the inner one whether it is a chain.
std::optional<double> Waveform::ChainLength(const Context& context) const {
    const stream::File& file = services_.session.file();
    if (!ffmpeg::IsOgg(file.entry.name)) {
        return std::nullopt;
    }
    // One window at a time asks, so the lock is held while the file is read.
    std::lock_guard lock(chainMutex_);
    if (!chainLength_) {
        const auto slot = services_.app.ffmpeg.TakeSlot(context);
        if (!slot) {
            return std::nullopt;
        }
        const stream::Capture input = services_.app.store.WatchedURL(context, file, true);
        const auto timeline = ffmpeg::MeasureTimeline(services_.app.ffmpeg, context, input.url(), &input);
        // An interrupted measurement stays open for the next window. A failure while the context
        // still runs is remembered as no chain, so it is not repeated for each window.
        if (!timeline && context.Done()) {
            return std::nullopt;
        }
        chainLength_ = timeline && timeline->Jumps() ? std::optional(timeline->Length()) : std::nullopt;
    }
    return *chainLength_;
}

bool Waveform::ChainMeasured() const {
    std::lock_guard lock(chainMutex_);
    return chainLength_.has_value();
}

Result<std::string> Waveform::Decode(const Context& context, std::int64_t start, bool chained) const {
    TRY_ASSIGN(const auto slot, services_.app.ffmpeg.TakeSlot(context));
    const stream::Capture input = services_.app.store.WatchedURL(context, services_.session.file(), true);

    WaveformPeaks peaks;
    const OutputSink reduce = [&peaks](std::string_view samples) -> Result<void> {
        peaks.Take(samples);
        return {};
    };
    const ffmpeg::Job job{.priority = ffmpeg::Priority::Background,
                          .arguments = DecodeArguments(input.url(), chained, start),
                          .onOutput = reduce};
    const ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(services_.app.ffmpeg, context, input, job);
    TRY(outcome.status);
    return peaks.Finish();
}

}  // namespace tovrel::app
