#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Condition.h"
#include "base/TaskGroup.h"
#include "delivery/Presentation.h"
#include "delivery/Remux.h"

namespace tovrel::delivery {

struct HlsSegment {
    /// "seg-%06d.ts"
    std::string name;
    double seconds = 0;
};

/// What the packaging has published.
struct HlsIndex {
    double Duration() const;
    /// The video playlist for a negative subtitle, else that subtitle track's.
    std::string Playlist(int subtitle, bool vod, double start) const;

    std::vector<HlsSegment> segments;
    int target = 0;
    bool complete = false;
};

/// The file's bytes; fails with "AirPlay metadata too large" beyond `limit`.
Result<std::string> ReadBounded(const std::string& path, std::size_t limit);
Result<HlsIndex> ReadHlsIndex(const std::string& path);
/// What of the packager's playlist may be served: all of it once the packaging has ended, else all but a newest
/// segment whose captions may still be being written.
HlsIndex Publishable(HlsIndex written, bool final, bool subtitles);
/// Whether enough is packaged to hand over: everything, or `lead` seconds past the position, or up to the end.
bool ReadyToHandOver(const HlsIndex& published, double duration, double position, double lead);
std::vector<std::string> HlsProcessingArgs(const Info& info, const std::string& input, const std::string& folder,
                                           const std::string& audioFilter);
/// The cues of a WebVTT text that overlap [from, to), as a file of their own.
std::string SegmentVtt(std::string_view text, bool complete, double from, double to);
/// Seconds, or -1.
double VttTime(std::string_view text);

/// One packaging of one file into HLS, and the presentation that serves it while it grows. Thread-safe.
class HlsJob : public std::enable_shared_from_this<HlsJob> {
public:
    struct Snapshot {
        HlsIndex index;
        /// Set once the job has ended with an error.
        std::optional<Error> err;
    };

    HlsJob(std::string audioFilter, Remux& cache, std::string folder, Info info, double duration,
           std::function<double()> position);

    Snapshot snapshot() const;
    /// Publishes a finished packaging; the job counts as ended.
    void Adopt(HlsIndex index);

    /// Packages into the folder until done. Run on a task of its own.
    Result<void> Run(const Context& context, const Source& source);
    /// Records how the run ended, and wakes whoever waits.
    void End(const Result<void>& result);
    /// Waits until enough is packaged to hand over, the job ends or the context does; then decides.
    Result<void> AwaitHandOver(const Context& context);
    bool FailedAfterHandOver() const;
    void AwaitEnd();

    /// Serves the job's folder; `close` releases it.
    Presentation presentation(std::function<void()> close);

    const std::string& folder() const { return folder_; }
    std::string Master() const;

private:
    struct View;

    Result<void> Refresh(bool final, double lead, const Source& source);
    void Handle(View& view, http::ResponseWriter& writer, const http::ServerRequest& request) const;
    void ServeFrame(http::ResponseWriter& writer, const http::ServerRequest& request, const Snapshot& snapshot,
                    double time) const;
    Result<std::string> GrabFrame(const Context& context, const std::string& segment, double offset) const;
    int SubtitleCount() const;

    const std::string audioFilter_;
    Remux& cache_;
    const std::string folder_;
    const Info info_;
    const double duration_;
    const std::function<double()> position_;
    /// Sound, and no picture but cover art.
    const bool audioOnly_;

    mutable std::mutex mu_;
    Condition changed_;
    HlsIndex index_;
    std::optional<Error> err_;
    bool handedOff_ = false;
    bool done_ = false;
    bool ready_ = false;
    bool failedAfterHandOver_ = false;
    std::optional<TimePoint> lastProgress_;
};

/// Packages the file into HLS, copying the streams, or re-encoding the sound through the equalizer.
class HLSRemux final : public Strategy {
public:
    HLSRemux(Remux& cache, bool audioEffects) : cache_(cache), audioEffects_(audioEffects) {}

    Result<Presentation> Prepare(const Context& context, const Source& source, const Info& info) override;
    bool Supports(const Info& info) const override;

private:
    Remux& cache_;
    const bool audioEffects_;
    TaskGroup jobs_;
};

}  // namespace tovrel::delivery
