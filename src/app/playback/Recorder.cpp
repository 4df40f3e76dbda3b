/*
 * Records clips of the playing video: a start notes the position, a stop fixes the length, and a
 * task then has FFmpeg cut that span out of the source. `recordings_`, guarded by the main lock,
 * holds a recording from its start until it is discarded, canceled or exported, and its `saving`
 * flag tells who ends it: the request handlers before it is set, `runExport` afterwards. The
 * export writes to a hidden temporary file, counts its video packets and then publishes it under
 * its final name. A note beside the caches names that temporary file, so that a later
 * `RemoveAbandoned` can clear up after a crash.
 */
#include "app/playback/Recorder.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/playback/seek/SeekServices.h"
#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/LocalTime.h"
#include "base/Log.h"
#include "base/Number.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Text.h"
#include "ffmpeg/MediaInfo.h"
#include "ffmpeg/RunOnCapture.h"
#include "ffmpeg/Seek.h"
#include "platform/Rename.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

// Counts the one being recorded together with those still saving.
constexpr std::size_t kMostRecordings = 3;
constexpr double kShortestClip = 0.1;
constexpr std::string_view kTemporaryPrefix = ".tovrel-recording-";
constexpr std::size_t kLoggedCharacters = 2000;
/// The clip as FFmpeg reaches it: the open temporary file, never its name, which others may be able to replace.
constexpr std::string_view kOpenClip = "/proc/self/fd/3";
/// Beside the caches, a note of each clip under way, whose temporary file lies beside a film anywhere.
constexpr std::string_view kNotesFolder = "recordings-under-way";
constexpr std::string_view kNotePrefix = ".note-";

constexpr std::string_view kPlayFirst = "Play a video before recording.";
constexpr std::string_view kUnreadable = "Could not save the recording. The source could not be read or encoded.";
constexpr std::string_view kNoFrames = "No video frames were available for this recording.";
constexpr std::string_view kUncounted = "Could not check the recording's frames: ";
constexpr std::string_view kNotSaved = "Could not save the recording: ";
constexpr std::string_view kNotCreated = "Could not create the recording: ";
/// Below this, a failed encoding is taken for a full volume.
constexpr std::uint64_t kFullVolume = 1 * kMiB;
constexpr std::size_t kLongestNote = 64 * 1024;

std::string Capitals(std::string_view format) {
    return ToUpper(format);
}

/// -1 is no audio, another negative value the first audio stream, n the input stream n.
int AudioChoice(const std::optional<std::int64_t>& track) {
    // Clamping comes before the cast, so a huge number cannot wrap into another choice: -5 becomes
    // -2, and 2,000,000 becomes 1,000,000. No track given means -2 as well.
    return track ? static_cast<int>(std::clamp<std::int64_t>(*track, -2, 1'000'000)) : -2;
}

// Zero stands for an unknown duration, and `stopRecording` then does not limit the end by it.
double UsableDuration(double duration) {
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

/// FFmpeg tells why its writes failed only in its log; a full volume is a cause that the user can mend.
Error EncodingFailure(const OpenFile& clip, Error failure) {
    struct statvfs volume {};
    // With 200 free blocks of 4096 bytes, 819,200 bytes are left, less than 1 MiB, and the volume
    // is reported as full. If the volume cannot be queried, the encoder's own failure stands.
    if (::fstatvfs(clip.descriptor(), &volume) == 0 &&
        static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize < kFullVolume) {
        return Error(std::string(kNotSaved) + std::generic_category().message(ENOSPC));
    }
    return failure;
}

}  // namespace

void Recorder::RemoveAbandoned(const std::string& cache) {
    const std::string folder = path::Join(cache, kNotesFolder);
    const auto notes = ReadFolder(folder);
    if (!notes) {
        return;
    }
    for (const FileInfo& entry : *notes) {
        if (!entry.IsRegular() || !entry.name.starts_with(kNotePrefix)) {
            continue;
        }
        const std::string path = path::Join(folder, entry.name);
        // The flags keep the opening from following a symbolic link or from hanging on a pipe that
        // has taken the place of the listed file.
        const auto note = OpenFile::Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        // A note still locked belongs to a recording under way.
        if (!note || !note->TryLock()) {
            continue;
        }
        std::string temporary(kLongestNote, '\0');
        // A note that is empty or cannot be read yields an empty path, which fails the check
        // below, and then just the note is removed.
        temporary.resize(note->ReadAt(temporary, 0).value_or(0));
        // The note's text is only believed when it is an absolute path whose last part has the
        // temporary prefix, so a damaged note cannot lead to the removal of some other file.
        if (path::IsAbsolute(temporary) && path::Base(temporary).starts_with(kTemporaryPrefix)) {
            std::ignore = base::RemoveAbandoned(temporary);
        }
        std::ignore = Remove(path);
    }
}

// Returns the note still open, and the export keeps it so until it ends: `RemoveAbandoned`
// recognizes a recording under way by the lock on its note.
Result<OpenFile> Recorder::NoteUnderWay(const std::string& temporary) const {
    const std::string folder = path::Join(services_.cache, kNotesFolder);
    if (auto made = MakeFolders(folder); !made) {
        return Fail(made.error().Wrap(std::string(kNotCreated)));
    }
    auto note = OpenFile::CreateUnique(folder, kNotePrefix);
    if (!note) {
        return Fail(note.error().Wrap(std::string(kNotCreated)));
    }
    if (auto written = note->Write(temporary); !written) {
        // A note without its path would be of no use to `RemoveAbandoned`, so it does not stay
        // behind.
        std::ignore = Remove(note->path());
        return Fail(written.error().Wrap(std::string(kNotCreated)));
    }
    return note;
}

// Order matters to FFmpeg: options before `-i` apply to the input, those after it to the output.
// `sourceName` is passed apart from `input` because the input is the store's address, while the
// seek point is chosen by the file's name.
std::vector<std::string> Recorder::encodingArguments(const Encoding& encoding) {
    const double inputSeek = ffmpeg::SeekPointsFor(encoding.sourceName, encoding.start).input;
    std::vector<std::string> arguments = ffmpeg::KeepTimesArguments(encoding.sourceName);
    arguments.insert(arguments.end(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "2",
                                       "-filter_threads", "1", "-filter_complex_threads", "1", "-rw_timeout",
                                       "20000000", "-ss", TimeArgument(inputSeek), "-i", encoding.input});
    // The seek before `-i` may land ahead of the start, and this second one drops the rest while
    // decoding. For a start at 50 and an input seek to 40, it skips another 10 seconds.
    if (inputSeek != encoding.start) {
        arguments.insert(arguments.end(), {"-ss", TimeArgument(encoding.start - inputSeek)});
    }
    arguments.insert(arguments.end(), {"-t", TimeArgument(encoding.length), "-map_metadata", "-1", "-sn", "-dn"});
    if (encoding.format == "gif") {
        // `displayRange` is joined directly to `fps`, so it must be empty or end with its own
        // comma. The width is at most 640 in square pixels and the height is rounded down to an
        // even number: 1920x800 gives 640 and 266.67, hence 640x266. The palette is made anew for
        // each frame.
        arguments.insert(arguments.end(),
                         {"-filter_complex",
                          "[0:V:0]" + encoding.displayRange +
                              "fps=15,scale=w='min(640,iw*sar)':h='trunc(ow/dar/2)*2':flags=lanczos,setsar=1,"
                              "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=bayer:"
                              "bayer_scale=3[v]",
                          "-map", "[v]", "-an", "-loop", "0"});
    } else {
        // A cover picture is a video stream too, and no picture of the clip.
        arguments.insert(arguments.end(), {"-map", "0:V:0"});
        // The exact -1 must be tested before the other negative values. The question mark in the
        // maps below lets a file without that audio stream still give a silent clip, while the
        // video map has none and fails without a picture.
        if (encoding.audio == -1) {
            arguments.emplace_back("-an");
        } else if (encoding.audio < 0) {
            arguments.insert(arguments.end(), {"-map", "0:a:0?"});
        } else {
            arguments.insert(arguments.end(), {"-map", "0:" + std::to_string(encoding.audio) + "?"});
        }
        // The encoder needs even sides for yuv420p, so a width of 853 becomes 852.
        arguments.insert(arguments.end(), {"-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-pix_fmt",
                                           "yuv420p", "-preset", "veryfast", "-crf", "20", "-threads", "2", "-c:a",
                                           "aac", "-b:a", "192k", "-movflags", "+faststart"});
    }
    // The output is a path under `/proc` without an extension, so the format has to be named. `-y`
    // is needed because the temporary file already exists.
    arguments.insert(arguments.end(), {"-f", encoding.format, "-y", encoding.output});
    return arguments;
}

void Recorder::startRecording(const Request& request) {
    Notice notice{.id = request.query};
    {
        const MainLock lock = services_.Lock();
        // A repeated start with the same id is ignored without a notice, since the first one has
        // already been answered.
        if (recordings_.contains(request.query)) {
            return;
        }
        if (const auto refusal = RefuseStartLocked(lock, request)) {
            notice.state = "failed";
            notice.text = *refusal;
        } else {
            const auto session = playback_.seekLocked(lock);
            // Everything the export needs is copied now, so the clip can still be saved after
            // another video or source has been opened. The scope hangs on the context of
            // `exports_`.
            recordings_[request.query] = std::make_shared<Recording>(Recording{
                .id = request.query,
                .session = request.session,
                .format = request.format,
                .start = request.position,
                .duration = UsableDuration(request.duration),
                .audio = AudioChoice(request.audioTrack),
                .file = session->file(),
                .timeline = session->timeline(),
                .source = source_.sourceLocked(lock),
                .scope = CancelScope(exports_.context()),
            });
            notice.state = "started";
            notice.text = "Recording " + Capitals(request.format);
        }
    }
    tell(notice);
}

// Gives the text to show when a recording may not start, or nothing when it may. The caller must
// use the answer under the same lock, or the playing session could change in between.
std::optional<std::string> Recorder::RefuseStartLocked(const MainLock& lock, const Request& request) const {
    const auto session = playback_.seekLocked(lock);
    // A torrent's video that is still being prepared has not reached the player yet.
    if (recordClosed_ || !session || session->id() != request.session || services_.load.preparing ||
        !std::isfinite(request.position) || request.position < 0 || request.query == 0) {
        return std::string(kPlayFirst);
    }
    if (request.format != "mp4" && request.format != "gif") {
        return "Choose MP4 or GIF recording.";
    }
    // Tested before the rule of one running recording. With two saving, a third may be recorded;
    // with three in the map, the next has to wait.
    if (recordings_.size() >= kMostRecordings) {
        return "Please wait for a recording to finish saving.";
    }
    if (std::ranges::any_of(recordings_, [](const auto& entry) { return !entry.second->saving; })) {
        return "A recording is already running.";
    }
    // The playing file must be read through the source that lists it; another one may have been opened since.
    const SourceOwner& source = source_.sourceLocked(lock);
    if (!source || source.fs() != session->file().fs) {
        return "The video source is no longer available.";
    }
    return std::nullopt;
}

void Recorder::stopRecording(const Request& request) {
    {
        const MainLock lock = services_.Lock();
        const auto found = recordings_.find(request.query);
        // Once `saving` is set a second stop does nothing, so a recording is exported at most
        // once.
        if (found == recordings_.end() || found->second->saving || found->second->session != request.session) {
            return;
        }
        const std::shared_ptr<Recording> recording = found->second;
        double end = request.position;
        // A stop reported at 65 in a video of 60 seconds ends the clip at 60; with a start at 12
        // its length is 48.
        if (recording->duration > 0) {
            end = std::min(end, recording->duration);
        }
        // The small allowance makes up for rounding: 12.1 - 12.0 comes out slightly below 0.1 and
        // would otherwise be discarded. A position that is not a number, or lies before the start,
        // ends in the discard below.
        if (std::isfinite(end) && end >= 0 && end - recording->start >= kShortestClip - 1e-9) {
            recording->saving = true;
            // Told before the export starts, under the lock: an export that fails at once would otherwise be told as
            // ended before it is told as saving.
            tell({recording->id, "saving", "Saving " + Capitals(recording->format) + "…", ""});
            exports_.Spawn([this, recording, length = end - recording->start] { runExport(recording, length); });
            return;
        }
        recordings_.erase(found);
        recording->scope.Cancel();
        // The empty task carries the hold on the source away, so that whatever letting go of it
        // sets off does not happen under the main lock.
        exports_.Spawn([released = std::move(recording->source)] {});
    }
    tell({request.query, "discarded", "Recording was too short to save.", ""});
}

void Recorder::cancelRecording(std::uint64_t query) {
    {
        const MainLock lock = services_.Lock();
        const auto found = recordings_.find(query);
        if (found == recordings_.end()) {
            return;
        }
        const std::shared_ptr<Recording> recording = found->second;
        recording->scope.Cancel();
        // An export under way notices the cancelled scope, removes its own entry and tells the
        // outcome. A notice from here would be a second one. If the clip was already published by
        // then, it is told as saved.
        if (recording->saving) {
            return;
        }
        recordings_.erase(found);
        exports_.Spawn([released = std::move(recording->source)] {});
    }
    tell({.id = query, .state = "canceled", .text = "Recording canceled."});
}

void Recorder::Close() {
    // The lock is a temporary that ends with this statement. Were it held during the wait,
    // `runExport` could not take it to erase its recording, and the wait would not end.
    closeRecordingsLocked(services_.Lock());
    exports_.Wait();
}

void Recorder::closeRecordingsLocked(const MainLock&) {
    // From here on `RefuseStartLocked` turns every start down, so no new recording can slip in
    // behind the closing.
    recordClosed_ = true;
    std::erase_if(recordings_, [](const auto& entry) {
        entry.second->scope.Cancel();
        // Those being saved stay in the map until their cancelled exports erase them.
        return !entry.second->saving;
    });
}

void Recorder::runExport(const std::shared_ptr<Recording>& recording, double length) {
    const Result<std::string> saved = exportRecording(*recording, length);
    recording->scope.Cancel();
    // Let go here, before the lock is taken, for the same reason as the empty tasks in
    // `stopRecording` and `cancelRecording`.
    recording->source = SourceOwner();
    {
        const MainLock lock = services_.Lock();
        // Erased before the outcome is told, so that a new recording started in answer to the
        // notice finds the place free.
        recordings_.erase(recording->id);
    }
    if (saved) {
        tell({recording->id, "saved", "Saved " + Capitals(recording->format) + " · Show in Finder", *saved});
    } else if (saved.error().Is(ErrorKind::Canceled)) {
        tell({recording->id, "canceled", "Recording canceled.", ""});
    } else {
        tell({recording->id, "failed", saved.error().text(), ""});
    }
}

Result<std::string> Recorder::exportRecording(const Recording& recording, double length) {
    const Context& context = recording.scope.context();
    // The recorder's own slot is awaited first, so a recording waiting for its turn does not
    // occupy one of FFmpeg's. Both waits end when the recording is cancelled.
    TRY_ASSIGN(const Semaphore::Slot recordSlot, recordSlots_.Acquire(context));
    TRY_ASSIGN(const Semaphore::Slot mediaSlot, services_.ffmpeg.TakeSlot(context));

    // A clip of a local film goes beside it: "/films/A.mkv" gives "/films". Remote sources have no
    // such folder, so their clips go below the home folder.
    const std::string folder = remote::IsLocal(*recording.file.fs) ? path::Dir(recording.file.entry.path)
                                                                   : path::Join(services_.home, "Movies", "Tovrel");
    if (const auto made = MakeFolders(folder); !made) {
        return Fail(made.error().Wrap("Could not create the recordings folder: "));
    }
    auto created = OpenFile::CreateUnique(folder, kTemporaryPrefix, "." + recording.format);
    if (!created) {
        return Fail(created.error().Wrap(std::string(kNotCreated)));
    }
    const OpenFile& temporary = *created;
    auto note = NoteUnderWay(temporary.path());
    // The note goes last, so that a crash in between leaves no temporary clip that it does not name.
    const Defer removeNote([&] {
        if (note) {
            std::ignore = Remove(note->path());
        }
    });
    const Defer removeTemporary([&] {
        if (temporary.CheckNamed()) {
            std::ignore = Remove(temporary.path());
        }
    });
    // A failed note is returned only now, when the guards above exist, so the temporary file is
    // removed in this case too.
    TRY(note);

    const stream::Capture input = services_.store.SourceURL(context, recording.file);
    const Result<void> encoded = encodeRecording(recording, input, temporary, length);
    // Checked before the encoder's result, because a cancelled encoding fails as well and would
    // otherwise be told as an unreadable source.
    TRY(context.Check());
    if (!encoded) {
        return Fail(EncodingFailure(temporary, encoded.error()));
    }
    // An MP4 without frames is not empty: only its packets tell.
    const ffmpeg::Outcome frames = services_.ffmpeg.Run(
        context, {.tool = ffmpeg::Tool::FFprobe,
                  .arguments = {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                "stream=nb_read_packets", "-of", "csv=p=0", std::string(kOpenClip)},
                  .descriptors = {temporary.descriptor()}});
    TRY(context.Check());
    if (!frames.status) {
        return Fail(frames.status.error().Wrap(std::string(kUncounted)));
    }
    // A clip without a video stream gets no count at all.
    if (ParseNumber<std::int64_t>(TrimSpace(frames.output)).value_or(0) < 1) {
        return Fail(Error(std::string(kNoFrames)));
    }

    // Dropping the prefix keeps the unique part and the extension: ".tovrel-recording-ab12.mp4"
    // ends in "ab12.mp4". That part keeps clips of the same moment apart.
    const std::string name = "Tovrel " + LocalTimeForName(UnixNanoseconds()) + " " +
                             path::Base(temporary.path()).substr(kTemporaryPrefix.size());
    const std::string published = path::Join(folder, name);
    // The contents must be on disk before the final name appears, or a crash could leave a
    // published clip that is incomplete.
    if (const auto synced = temporary.Sync(); !synced) {
        return Fail(synced.error().Wrap(std::string(kNotSaved)));
    }
    if (const auto done = platform::Publish(temporary, published); !done) {
        return Fail(done.error().Wrap(std::string(kNotSaved)));
    }
    return published;
}

Result<void> Recorder::encodeRecording(const Recording& recording, const stream::Capture& input, const OpenFile& output,
                                       double length) {
    std::string displayRange;
    if (recording.format == "gif") {
        // A file that does not answer fails the encoding itself, with its own cause.
        if (const auto transfer =
                ffmpeg::VideoTransfer(services_.ffmpeg, recording.scope.context(), input.url(), &input)) {
            displayRange = ffmpeg::DisplayRangeFilters(*transfer);
        }
    }
    // The clip is the sole descriptor passed on, and it has to arrive as number 3, which
    // `kOpenClip` names. `FileTime` turns the player's position into the file's own time, which
    // can differ from it.
    const ffmpeg::Job job{.priority = ffmpeg::Priority::Background,
                          .arguments = encodingArguments({.format = recording.format,
                                                          .input = input.url(),
                                                          .output = std::string(kOpenClip),
                                                          .sourceName = recording.file.entry.name,
                                                          .start = recording.timeline.FileTime(recording.start),
                                                          .length = length,
                                                          .audio = recording.audio,
                                                          .displayRange = displayRange}),
                          .descriptors = {output.descriptor()}};
    const ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(services_.ffmpeg, recording.scope.context(), input, job);
    if (!outcome.status && DebugEnabled()) {
        Log("Recording {}: {}: {}", recording.id, outcome.status.error().text(),
            FirstCharacters(outcome.log, kLoggedCharacters));
    }
    if (outcome.status) {
        return outcome.status;
    }
    // FFmpeg's first complaint names the cause; the source is named by its file, not by the store's address.
    std::string cause;
    for (const std::string_view line : Split(outcome.log, "\n")) {
        if (!TrimSpace(line).empty()) {
            cause = TrimSpace(line);
            break;
        }
    }
    cause = ReplaceAll(FirstCharacters(cause, kLoggedCharacters), input.url(), recording.file.entry.name);
    // A cancelled run gets this text too, but `exportRecording` checks the context first and drops
    // it. With an empty log the message stands without a cause in brackets.
    return Fail(Error(cause.empty() ? std::string(kUnreadable) : std::string(kUnreadable) + " (" + cause + ")"));
}

// Called both with and without the main lock held, so it must not take that lock. `path` is filled
// in the `saved` notice and empty in the others.
void Recorder::tell(const Notice& notice) const {
    services_.events.event(
        "recording", {{"query", notice.id}, {"state", notice.state}, {"text", notice.text}, {"path", notice.path}});
}

}  // namespace tovrel::app
