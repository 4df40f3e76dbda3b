#include "ffmpeg/RunOnCapture.h"

#include <algorithm>

#include "base/Number.h"

namespace tovrel::ffmpeg {

namespace {

/// To the store, a tool that has timed out looks like one that seeks. So the store gives up on a read slightly before
/// the tool would, and then knows that it failed.
std::optional<Duration> StallLimit(const std::vector<std::string>& arguments) {
    const auto option = std::ranges::find(arguments, "-rw_timeout");
    if (arguments.end() - option < 2) {
        return std::nullopt;
    }
    const auto timeout = std::chrono::microseconds(ParseNumber<std::int64_t>(option[1]).value_or(0));
    if (timeout <= 0us) {
        return std::nullopt;
    }
    return timeout - std::min<Duration>(timeout / 2, 500ms);
}

}  // namespace

Outcome RunOnCapture(const Runner& runner, const Context& context, const stream::Capture& capture, const Job& job,
                     Stalls stalls) {
    capture.BeginRun(stalls == Stalls::BeforeTheTool ? StallLimit(job.arguments) : std::nullopt);
    Outcome outcome = runner.Run(context, job);
    if (outcome.status) {
        outcome.status = capture.CheckReads();
    }
    return outcome;
}

}  // namespace tovrel::ffmpeg
