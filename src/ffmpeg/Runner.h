#pragma once

#include <string>
#include <vector>

#include "base/Process.h"
#include "base/Semaphore.h"

namespace tovrel::ffmpeg {

enum class Tool { FFmpeg, FFprobe };

enum class Priority {
    Normal,
    /// Under `nice`, so that playback keeps the processor.
    Background,
};

struct Job {
    Tool tool = Tool::FFmpeg;
    Priority priority = Priority::Normal;
    std::vector<std::string> arguments;
    /// The working folder, if it matters.
    std::string folder;
    /// Open files that the tool reaches as /proc/self/fd/3, 4 and so on.
    std::vector<int> descriptors;
    /// When set, these take standard output or standard error as it arrives, in place of `Outcome`.
    OutputSink onOutput;
    OutputSink onLog;
};

struct [[nodiscard]] Outcome {
    /// Fails with the context's error, a sink's error, or a text such as "exit status 1".
    Result<void> status;
    std::string output;
    /// The start of standard error.
    std::string log;
};

/// The one way to run `ffmpeg` and `ffprobe`, and the keeper of the process's media slots. Thread-safe.
class Runner {
public:
    static constexpr int kMediaSlots = 2;

    /// `ffmpeg` is a path, or a bare name for the search path. `ffprobe` is the one beside it, else the search path's.
    explicit Runner(std::string ffmpeg = "ffmpeg");

    /// Waits for a media slot. A heavy job holds one across all of its runs.
    Result<Semaphore::Slot> TakeSlot(const Context& context) { return mediaSlots_.Acquire(context); }

    /// Runs the job to its end; the child is killed when the context ends.
    Outcome Run(const Context& context, const Job& job) const;

private:
    const std::string ffmpeg_;
    const std::string ffprobe_;
    Semaphore mediaSlots_{kMediaSlots};
};

/// The `no_proxy` value that keeps loopback URLs, with their secret token, away from the user's `http_proxy`.
std::string NoProxyWithLoopback();

}  // namespace tovrel::ffmpeg
