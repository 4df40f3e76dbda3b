/*
 * Runs FFmpeg or FFprobe as a child process for one `Job` and gathers an `Outcome`. Both tool
 * paths are settled once, in the constructor. `Run` hands each stream to the job's own sink or to
 * a limited one of its own. It takes no media slot: a caller that needs one gets it from
 * `TakeSlot` first.
 */
#include "ffmpeg/Runner.h"

#include "base/Environment.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"

namespace tovrel::ffmpeg {

namespace {

// A damaged file can make FFmpeg complain, and a hostile one make it talk, without end.
constexpr std::size_t kLogLimit = 1 * kMiB;
constexpr std::size_t kOutputLimit = 64 * kMiB;

std::string LocateProbe(const std::string& ffmpeg) {
    const std::string beside = path::Join(path::Dir(ffmpeg), "ffprobe");
    // A bare "ffmpeg" has no folder to look in, so its probe is left to the search path.
    return Contains(ffmpeg, "/") && Stat(beside) ? beside : "ffprobe";
}

}  // namespace

// The probe is located from the member, since the parameter has been moved from; `ffmpeg_` must
// therefore stay declared before `ffprobe_`.
Runner::Runner(std::string ffmpeg) : ffmpeg_(std::move(ffmpeg)), ffprobe_(LocateProbe(ffmpeg_)) {}

Outcome Runner::Run(const Context& context, const Job& job) const {
    Command command{
        .environment = {{"no_proxy", NoProxyWithLoopback()}}, .folder = job.folder, .inherited = job.descriptors};
    if (job.priority == Priority::Background) {
        // `nice` becomes the program, and the tool's path and arguments follow as its own.
        command.arguments = {"/usr/bin/nice", "-n", "10"};
    }
    command.arguments.push_back(job.tool == Tool::FFmpeg ? ffmpeg_ : ffprobe_);
    command.arguments.insert(command.arguments.end(), job.arguments.begin(), job.arguments.end());

    Outcome outcome;
    const OutputSink collectOutput = [&outcome](std::string_view bytes) -> Result<void> {
        if (outcome.output.size() + bytes.size() > kOutputLimit) {
            return Fail("too much output");
        }
        outcome.output.append(bytes);
        return {};
    };
    const OutputSink collectLog = [&outcome](std::string_view bytes) -> Result<void> {
        // A full log leaves a length of 0, so further text is dropped and the run goes on, whereas
        // too much output fails it.
        outcome.log.append(bytes.substr(0, kLogLimit - outcome.log.size()));
        return {};
    };
    outcome.status = RunCommand(context, std::move(command), job.onOutput ? job.onOutput : collectOutput,
                                job.onLog ? job.onLog : collectLog);
    return outcome;
}

std::string NoProxyWithLoopback() {
    const std::string present = Environment("no_proxy");
    return present.empty() ? "127.0.0.1" : present + ",127.0.0.1";
}

}  // namespace tovrel::ffmpeg
