/*
 * Packages a media file with ffmpeg into a folder of HLS segments that can be presented while it
 * still grows. Prepare reuses a finished copy where it can; otherwise it starts a job on a task of
 * its own and waits until enough is packaged. Meanwhile Run keeps reading the packager's playlist
 * through Refresh, and End records the outcome. The task and the waiting caller meet in the job's
 * fields, guarded by its mutex. Closing a new job's presentation cancels it, waits for its end,
 * and only then keeps or removes the folder.
 */
#include "delivery/Hls.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "delivery/Strategies.h"
#include "ffmpeg/RunOnCapture.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::delivery {

namespace {

constexpr std::size_t kPlaylistLimit = 4 * kMiB;
constexpr std::int64_t kFreeSpaceMargin = 128 * kMiB;
constexpr auto kJobLimit = 2h;
constexpr auto kRefreshPeriod = 200ms;
constexpr auto kProgressPeriod = 1s;
constexpr auto kReused = "Using the prepared AirPlay copy…";

bool IsStream(const Track& track) {
    return !track.IsCoverArt() && (track.type == "video" || track.type == "audio");
}

/// Whether the disk holding `folder` lacks room for a copy of `size` bytes.
bool LacksRoom(const std::string& folder, std::int64_t size) {
    struct statvfs facts {};
    // An unknown size or a failed statvfs counts as enough room: the check only turns down a copy
    // that is known not to fit.
    if (size <= 0 || statvfs(folder.c_str(), &facts) != 0) {
        return false;
    }
    const auto available = static_cast<long double>(facts.f_bavail) * static_cast<long double>(facts.f_frsize);
    return available < static_cast<long double>(size + kFreeSpaceMargin);
}

/// Pins the folder and hands back the `close` that lets it go.
std::function<void()> PinFolder(Remux& cache, const std::string& folder) {
    {
        // Pin, time stamp and prune happen under one lock, with the pin first, so that the prune
        // already finds the folder marked as in use.
        const std::lock_guard guard(cache.mutex());
        cache.PinLocked(folder);
        std::ignore = SetModified(folder, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
        cache.PruneLocked(cache.Budget());
    }
    // The closure holds a reference to the cache, which must outlive it, but its own copy of the
    // path.
    return [&cache, folder] {
        const std::lock_guard guard(cache.mutex());
        cache.UnpinLocked(folder);
        cache.PruneLocked(cache.Budget());
    };
}

}  // namespace

double HlsIndex::Duration() const {
    double total = 0;
    for (const HlsSegment& segment : segments) {
        total += segment.seconds;
    }
    return total;
}

Result<std::string> ReadBounded(const std::string& path, std::size_t limit) {
    // One byte more than allowed tells a file of exactly `limit` bytes, which passes, from a
    // longer one.
    TRY_ASSIGN(std::string bytes, ReadFile(path, limit + 1));
    if (bytes.size() > limit) {
        return Fail("AirPlay metadata too large");
    }
    return bytes;
}

Result<HlsIndex> ReadHlsIndex(const std::string& path) {
    TRY_ASSIGN(const std::string text, ReadBounded(path, kPlaylistLimit));
    if (!text.starts_with("#EXTM3U\n")) {
        return Fail("invalid playlist");
    }
    HlsIndex index;
    // The length from an #EXTINF line, held until the segment it belongs to. It is cleared after
    // use, so a segment without a length of its own fails.
    std::optional<double> pending;
    for (const std::string_view line : Split(text, "\n")) {
        if (line.starts_with("#EXT-X-TARGETDURATION:")) {
            index.target = ParseNumber<int>(TrimPrefix(line, "#EXT-X-TARGETDURATION:")).value_or(0);
        } else if (line.starts_with("#EXTINF:")) {
            const std::string_view rest = TrimPrefix(line, "#EXTINF:");
            const auto seconds = ParseNumber<double>(rest.substr(0, rest.find(',')));
            if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) {
                return Fail("invalid segment duration");
            }
            pending = seconds;
        } else if (line == "#EXT-X-ENDLIST") {
            index.complete = true;
        } else if (!line.empty() && !line.starts_with("#")) {
            // Names must count up from zero without gaps: after two segments only "seg-000002.ts"
            // is accepted. A name from the playlist can therefore not lead out of the folder.
            if (!pending || line != fmt::format("seg-{:06d}.ts", index.segments.size())) {
                return Fail("invalid segment path");
            }
            index.segments.push_back({std::string(line), *pending});
            pending.reset();
        }
    }
    // A target duration that is missing or not a number is left at 0 and ends here too.
    if (index.target <= 0) {
        return Fail("invalid playlist duration");
    }
    return index;
}

HlsIndex Publishable(HlsIndex written, bool final, bool subtitles) {
    // An end marker is held back until the final read, because Run has not yet checked the
    // packager's exit and the total length.
    written.complete = final && written.complete;
    if (!written.complete && subtitles && !written.segments.empty()) {
        written.segments.pop_back();
    }
    return written;
}

// Packaging begins at the start of the file, so its length can be compared with a position. With a
// duration of 100 and a lead of 30, position 20 needs 50 s and position 90 needs 100 s. Should the
// segments add up to slightly less than the duration, `complete` decides.
bool ReadyToHandOver(const HlsIndex& published, double duration, double position, double lead) {
    return !published.segments.empty() &&
           (published.complete || published.Duration() >= std::min(duration, position + lead));
}

std::vector<std::string> HlsProcessingArgs(const Info& info, const std::string& input, const std::string& folder,
                                           const std::string& audioFilter) {
    // Options before "-i" apply to the input. The timeout is in microseconds, so a read or write
    // that stalls for 20 s fails.
    std::vector<std::string> arguments = {
        "-nostdin",    "-hide_banner", "-loglevel", "error",          "-y", "-threads", "1",
        "-rw_timeout", "20000000",     "-copyts",   "-start_at_zero", "-i", input};
    for (const Track& track : info.tracks) {
        if (IsStream(track)) {
            arguments.insert(arguments.end(), {"-map", fmt::format("0:{}", track.index)});
        }
    }
    arguments.insert(arguments.end(), {"-c", "copy"});
    // "-c:a" overrides the general "copy" for the sound alone; the picture is still copied.
    if (!audioFilter.empty()) {
        arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "256k", "-ar", "48000", "-filter_threads", "1", "-af",
                                           "aresample=48000," + audioFilter});
    }
    // With temp_file, ffmpeg writes under a temporary name and renames when done, so a listed
    // segment is whole. The timestamp options keep the source's times instead of shifting them.
    // The file names must match those that ReadHlsIndex and Run expect.
    arguments.insert(arguments.end(),
                     {"-sn", "-map_metadata", "-1", "-avoid_negative_ts", "disabled", "-f", "hls", "-hls_time", "6",
                      "-hls_playlist_type", "event", "-hls_flags", "independent_segments+temp_file",
                      "-hls_segment_options", "mpegts_copyts=1", "-hls_segment_filename",
                      path::Join(folder, "seg-%06d.ts"), path::Join(folder, "raw.m3u8")});
    // Each subtitle track becomes a further output of the same ffmpeg run. The files are numbered
    // among the subtitles, not by stream: subtitle streams 3 and 5 become caption-0.vtt and
    // caption-1.vtt. Flushing each packet lets the cues be read while the file grows.
    int subtitle = 0;
    for (const Track& track : info.tracks) {
        if (track.type == "subtitle") {
            arguments.insert(arguments.end(),
                             {"-map", fmt::format("0:{}", track.index), "-c:s", "webvtt", "-f", "webvtt",
                              "-flush_packets", "1", path::Join(folder, fmt::format("caption-{}.vtt", subtitle++))});
        }
    }
    return arguments;
}

// audioOnly_ is worked out from the member info_, as the parameter has been moved from by then.
// This relies on info_ being declared before audioOnly_.
HlsJob::HlsJob(std::string audioFilter, Remux& cache, std::string folder, Info info, double duration,
               std::function<double()> position)
    : audioFilter_(std::move(audioFilter)),
      cache_(cache),
      folder_(std::move(folder)),
      info_(std::move(info)),
      duration_(duration),
      position_(std::move(position)),
      audioOnly_(std::ranges::none_of(
                     info_.tracks, [](const Track& track) { return track.type == "video" && !track.IsCoverArt(); }) &&
                 std::ranges::any_of(info_.tracks, [](const Track& track) { return track.type == "audio"; })) {}

// Copies index and error under one lock, so the two belong to the same moment.
HlsJob::Snapshot HlsJob::snapshot() const {
    const std::lock_guard guard(mu_);
    return {index_, err_};
}

// Wakes nobody, so it belongs before the job is shared, as in Prepare. An adopted job needs
// neither Run nor End.
void HlsJob::Adopt(HlsIndex index) {
    const std::lock_guard guard(mu_);
    index_ = std::move(index);
    done_ = ready_ = handedOff_ = true;
}

int HlsJob::SubtitleCount() const {
    return static_cast<int>(
        std::ranges::count_if(info_.tracks, [](const Track& track) { return track.type == "subtitle"; }));
}

// Runs ffmpeg on a second task while this one polls the playlist, then checks the result before
// publishing it as complete. The return value is meant for End.
Result<void> HlsJob::Run(const Context& context, const Source& source) {
    double lead = source.bufferSeconds;
    if (!std::isfinite(lead) || lead <= 0) {
        lead = 30;
    }
    // A lead that is missing or not finite has become 30 s; others are kept within 5 to 300, so 2
    // becomes 5.
    lead = std::clamp(lead, 5.0, 300.0);

    if (cache_.TakesMediaSlots() && source.progress) {
        source.progress("Waiting to prepare this video for AirPlay…");
    }
    TRY_ASSIGN(const auto slot, cache_.TakeMediaSlot(context));

    std::optional<stream::Capture> capture;
    std::string input = source.file.entry.path;
    // A file that is not local is read through a URL from the store; the capture must live until
    // ffmpeg has ended.
    if (!source.file.fs || !remote::IsLocal(*source.file.fs)) {
        capture.emplace(source.store->WatchedURL(context, source.file));
        input = capture->url();
    }
    const ffmpeg::Job job{
        .arguments = HlsProcessingArgs(info_, input, folder_, audioFilter_),
        .onOutput = [](std::string_view) -> Result<void> { return {}; },
        .onLog = [](std::string_view) -> Result<void> { return {}; },
    };

    // Declared outside the block below because the spawned task refers to them until waiter.Wait()
    // returns.
    std::mutex exitMutex;
    std::condition_variable exitChanged;
    std::optional<Result<void>> exit;
    {
        TaskGroup waiter;
        waiter.Spawn([&] {
            auto outcome = capture ? ffmpeg::RunOnCapture(cache_.runner(), context, *capture, job)
                                   : cache_.runner().Run(context, job);
            const std::lock_guard guard(exitMutex);
            exit = std::move(outcome.status);
            exitChanged.notify_all();
        });
        std::unique_lock lock(exitMutex);
        while (!exit) {
            // Refresh reads files and may call the source's progress callback, so the lock is
            // released to let the other task record the exit meanwhile.
            lock.unlock();
            // Early on there is no playlist yet, so a failure here is expected and the next round
            // tries again.
            std::ignore = Refresh(false, lead, source);
            lock.lock();
            exitChanged.wait_for(lock, kRefreshPeriod, [&] { return exit.has_value(); });
        }
        lock.unlock();
        waiter.Wait();
    }
    // Checked before the exit status, so that a cancelled run reports the context's error and not
    // a failed preparation.
    TRY(context.Check());
    // A child that ran has an exit status, or a failed read of its input; one that has neither never started.
    if (!*exit && !exit->error().As<ExitFailure>() && exit->error().SystemCode() != 0 &&
        (!capture || capture->CheckReads())) {
        return Fail("Could not start AirPlay preparation");
    }
    if (!*exit) {
        return Fail(
            "AirPlay preparation failed. Check the source connection and free disk space; local playback is still "
            "available");
    }
    const auto written = ReadHlsIndex(path::Join(folder_, "raw.m3u8"));
    // A clean exit is not enough, as input that breaks off early may still end in a complete
    // playlist. For a duration of 3600 s, 3598.5 s of segments pass and 3590 s fail.
    if (!written || !written->complete || std::abs(written->Duration() - duration_) >= 2) {
        return Fail("AirPlay preparation ended before the full video was ready");
    }
    return Refresh(true, lead, source);
}

// Reads the playlist anew, publishes what may be served, and either wakes AwaitHandOver or reports
// progress. The file and the position are read before the lock is taken.
Result<void> HlsJob::Refresh(bool final, double lead, const Source& source) {
    TRY_ASSIGN(HlsIndex written, ReadHlsIndex(path::Join(folder_, "raw.m3u8")));
    HlsIndex index = Publishable(std::move(written), final, SubtitleCount() > 0);
    double position = position_ ? position_() : 0;
    // A position that is not finite would defeat the comparisons below, so it counts as 0.
    position = std::isfinite(position) ? std::clamp(position, 0.0, duration_) : 0;
    const double packaged = index.Duration();
    const bool ready = ReadyToHandOver(index, duration_, position, lead);

    std::unique_lock lock(mu_);
    index_ = std::move(index);
    // Once ready, later calls only renew the index; there is no more progress to report.
    if (ready_) {
        return {};
    }
    if (ready) {
        ready_ = true;
        lock.unlock();
        changed_.NotifyAll();
        return {};
    }
    const TimePoint now = Clock::now();
    // Refresh runs about five times a second; this holds the messages to one a second, with the
    // first sent at once.
    if (lastProgress_ && now - *lastProgress_ < kProgressPeriod) {
        return {};
    }
    lastProgress_ = now;
    lock.unlock();
    // Called without the lock, so the callback may ask the job for its state. At position 600 with
    // 612 s packaged and a lead of 30, it shows 12 / 30; near the end, the second number shrinks
    // to what is left.
    if (source.progress) {
        source.progress(fmt::format("Preparing AirPlay — {:.0f} / {:.0f} s buffered…",
                                    std::max(0.0, packaged - position), std::min(lead, duration_ - position)));
    }
    return {};
}

// Error, hand-over state and done_ change under one lock. AwaitHandOver thus either set handedOff_
// before, and the failure counts as one after the hand-over, or it finds err_ and fails itself.
void HlsJob::End(const Result<void>& result) {
    {
        const std::lock_guard guard(mu_);
        if (!result) {
            err_ = result.error();
            failedAfterHandOver_ = handedOff_;
        }
        done_ = true;
    }
    changed_.NotifyAll();
}

bool HlsJob::FailedAfterHandOver() const {
    const std::lock_guard guard(mu_);
    return failedAfterHandOver_;
}

// The job's own error comes before that of the context, and counts even if the job had been ready.
Result<void> HlsJob::AwaitHandOver(const Context& context) {
    std::unique_lock lock(mu_);
    const auto waited = changed_.Wait(context, lock, [this] { return done_ || ready_; });
    if (err_) {
        return Fail(*err_);
    }
    TRY(waited);
    TRY(context.Check());
    if (index_.segments.empty()) {
        return Fail("Could not prepare playable AirPlay segments");
    }
    handedOff_ = true;
    return {};
}

// Waits for done_ rather than ready_: only then has Run returned and ffmpeg stopped writing to the
// folder.
void HlsJob::AwaitEnd() {
    std::unique_lock lock(mu_);
    std::ignore = changed_.Wait({}, lock, [this] { return done_; });
}

bool HLSRemux::Supports(const Info& info) const {
    // With the equalizer on, files that could be played directly are taken as well, since their
    // sound has to be re-encoded.
    if (audioEffects_ && (DirectAudio().Supports(info) || Direct().Supports(info))) {
        return true;
    }
    return MatroskaCompatible(info);
}

Result<Presentation> HLSRemux::Prepare(const Context& context, const Source& source, const Info& info) {
    TRY_ASSIGN(auto gate, cache_.EnterGate(context));
    TRY(context.Check());
    // This lookup knows nothing of the equalizer's filter, so it is left out when audio effects
    // are on.
    if (!audioEffects_) {
        if (auto prepared = cache_.Open(cache_.CacheName(info, source.file), info)) {
            if (source.progress) {
                source.progress(kReused);
            }
            return prepared;
        }
    }
    const auto duration = ParsedDuration(info);
    // The duration is needed to tell a full packaging from one cut short, and to bound the
    // position.
    if (!duration || *duration <= 0) {
        return Fail("This video does not provide a duration for AirPlay preparation");
    }
    if (!MakeFolders(cache_.folder())) {
        return Fail("Could not create the AirPlay preparation cache");
    }
    std::string filter;
    if (audioEffects_) {
        if (!source.equalizer) {
            return Fail("Missing AirPlay audio settings");
        }
        filter = source.equalizer->Filter(48000);
        if (filter.empty()) {
            return Fail("Missing AirPlay audio filter");
        }
    }
    // The filter is part of the key, so a changed equalizer setting leads to a new packaging
    // instead of a copy with the old sound.
    const std::string key = audioEffects_
                                ? Sha256HexOfFields({"hls-eq-v1", filter, source.file.key, TracksJson(info.tracks)})
                                : Sha256HexOfFields({"hls-v1", source.file.key, TracksJson(info.tracks)});
    const std::string finished = path::Join(cache_.folder(), key + ".hls");

    // A finished folder that cannot be read, is incomplete or differs by 2 s or more is passed
    // over, and the file is packaged again.
    if (auto index = ReadHlsIndex(path::Join(finished, "raw.m3u8"));
        index && index->complete && std::abs(index->Duration() - *duration) < 2) {
        auto job = std::make_shared<HlsJob>(filter, cache_, finished, info, *duration, source.position);
        job->Adopt(std::move(*index));
        // PinFolder pins right here; only the closure it returns waits for the close.
        auto presentation = job->presentation(Once(PinFolder(cache_, finished)));
        if (source.progress) {
            source.progress(kReused);
        }
        return presentation;
    }

    {
        const std::lock_guard guard(cache_.mutex());
        // The source's size serves as the estimate for the copy. A budget of 10 GiB and a file of
        // 4 GiB prune to 6 GiB; a file larger than the budget prunes to 0.
        cache_.PruneLocked(std::max<std::int64_t>(0, cache_.Budget() - source.file.entry.size));
    }
    if (LacksRoom(cache_.folder(), source.file.entry.size)) {
        return Fail("Not enough free disk space to prepare this video for AirPlay");
    }
    // Work goes on under a unique name, so the folder named by the key appears only once a
    // packaging is complete.
    const auto folder = MakeUniqueFolder(cache_.folder(), ".hls-");
    if (!folder) {
        return Fail("Could not create the AirPlay preparation files");
    }
    {
        const std::lock_guard guard(cache_.mutex());
        cache_.PinLocked(*folder);
    }

    // Shared by the closure below, which cancels it, and by the task, which runs under it, so it
    // lasts as long as either needs it.
    auto jobScope = std::make_shared<CancelScope>(context, kJobLimit);
    auto job = std::make_shared<HlsJob>(filter, cache_, *folder, info, *duration, source.position);
    // The order matters: cancel, wait for the end, and only then move or remove the folder, which
    // ffmpeg might otherwise still be writing to. The cache's mutex is taken after the wait, so it
    // is not held while the job winds down.
    Presentation presentation = job->presentation(Once([this, job, jobScope, finished] {
        jobScope->Cancel();
        job->AwaitEnd();
        const HlsJob::Snapshot last = job->snapshot();
        const std::lock_guard guard(cache_.mutex());
        cache_.UnpinLocked(job->folder());
        if (!last.err && last.index.complete) {
            // If the finished name cannot be taken, this copy is dropped.
            if (!Rename(job->folder(), finished)) {
                std::ignore = RemoveAll(job->folder());
            }
        } else {
            std::ignore = RemoveAll(job->folder());
        }
        cache_.PruneLocked(cache_.Budget());
    }));

    // The task owns copies of the source and the caller's context, as it goes on after Prepare has
    // returned. The gate moves in with it and stays held for the whole run.
    jobs_.Spawn([job, jobScope, source, callerContext = context, gate = std::move(gate)]() mutable {
        const Result<void> result = job->Run(jobScope->context(), source);
        // The place is free before the job counts as ended, so that whoever waited for the end finds it free.
        gate.reset();
        job->End(result);
        // An error before the hand-over reaches the caller as the result of Prepare; only a later
        // one needs the callback.
        if (!result && job->FailedAfterHandOver() && !callerContext.Done() && source.failed) {
            source.failed(result.error());
        }
    });

    if (const auto handed = job->AwaitHandOver(context); !handed) {
        // Closing cancels the job, waits for it and clears up its folder before the error is
        // returned.
        presentation.close();
        return Fail(handed.error());
    }
    return presentation;
}

}  // namespace tovrel::delivery
