#include "app/playback/seek/SceneScan.h"

#include "base/Text.h"
#include "ffmpeg/RunOnCapture.h"
#include "ffmpeg/Seek.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr auto kFilter = "scale=160:90:force_original_aspect_ratio=decrease,fps=8,select='gt(scene,0.30)',showinfo";
constexpr std::size_t kLineLimit = 4 * kKiB;

/// Only the filter's own lines count: the log also quotes the file's metadata, which may say anything.
std::optional<double> FrameTime(std::string_view line) {
    const auto parts = Cut(line, " pts_time:");
    if (!parts || !line.starts_with("[Parsed_showinfo_")) {
        return std::nullopt;
    }
    return ParseNumber<double>(parts->second.substr(0, parts->second.find_first_not_of("0123456789.eE+-")));
}

/// Picks the frame times from FFmpeg's log as it arrives; a damaged file's complaints make it too long to keep.
class FrameLog {
public:
    Result<void> Take(std::string_view bytes) {
        for (const char byte : bytes) {
            if (byte == '\n') {
                EndLine();
            } else if (line_.size() < kLineLimit) {
                line_ += byte;
            }
        }
        return {};
    }

    const std::vector<double>& times() const { return times_; }

private:
    void EndLine() {
        if (const auto time = FrameTime(line_)) {
            times_.push_back(*time);
        }
        line_.clear();
    }

    std::string line_;
    std::vector<double> times_;
};

/// Reads from `from` for `length` seconds of the input, so that the frame times count from `from`.
std::vector<std::string> ScanArguments(const std::string& url, const std::string& name, double from, double length) {
    std::vector<std::string> arguments = ffmpeg::KeepTimesArguments(name);
    // clang-format off
    arguments.insert(arguments.end(), {
            "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-hwaccel", "auto",
            "-threads", "1", "-filter_threads", "1", "-rw_timeout", "10000000",
            "-ss", TimeArgument(from), "-t", TimeArgument(length), "-i", url,
            "-map", "0:v:0", "-an", "-sn", "-dn", "-vf", kFilter, "-fps_mode", "vfr", "-threads", "1", "-f", "null", "-"});
    // clang-format on
    return arguments;
}

}  // namespace

Result<std::vector<double>> scanScenes(const Context& context, const SeekServices& services, double from,
                                       double length) {
    TRY_ASSIGN(const auto slot, services.app.ffmpeg.TakeSlot(context));
    const CancelScope limited(context, kSeekJobLimit);
    const stream::Capture capture = services.app.store.Capture(limited.context(), services.session.file());

    // The frames before `from` are read too, and their cuts dropped: the scan must start at a key frame before it.
    // The scan counts along the file's runs of time, FFmpeg in the file's own time.
    const Timeline timeline = services.session.timeline();
    const std::string& name = services.session.file().entry.name;
    const ffmpeg::SeekPoints seek = ffmpeg::SeekPointsFor(name, timeline.FileTime(from));
    FrameLog log;
    const ffmpeg::Job job{.priority = ffmpeg::Priority::Background,
                          .arguments = ScanArguments(capture.url(), name, seek.input, seek.output + length),
                          .onLog = std::bind_front(&FrameLog::Take, &log)};
    const ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(services.app.ffmpeg, limited.context(), capture, job);
    TRY(outcome.status);
    TRY(capture.Err());

    std::vector<double> cuts;
    for (const double time : log.times()) {
        if (time >= seek.output && time <= seek.output + length) {
            cuts.push_back(timeline.Along(seek.input + time));
        }
    }
    return cuts;
}

}  // namespace tovrel::app
