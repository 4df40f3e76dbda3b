#include "app/playback/TorrentStartup.h"

#include <fmt/core.h>

#include "ffmpeg/RunOnCapture.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kLoggedOutput = 1200;

std::vector<std::string> ProbeArguments(const std::string& url, bool quick) {
    std::vector<std::string> arguments{"-nostdin", "-hide_banner", "-loglevel", "error",     "-threads",
                                       "1",        "-rw_timeout",  "120000000", "-abort_on", "empty_output"};
    if (quick) {
        arguments.insert(arguments.end(), {"-probesize", "262144", "-analyzeduration", "100000"});
    }
    arguments.insert(arguments.end(), {"-i", url, "-map", "0:v:0", "-an", "-sn", "-dn", "-frames:v", "1", "-c", "copy",
                                       "-f", "null", "-"});
    return arguments;
}

}  // namespace

Result<void> probeStartup(const Services& services, const Context& context, const stream::File& file) {
    const stream::Capture capture = services.store.CaptureStartup(context, file);
    for (const bool quick : {true, false}) {
        const ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(services.ffmpeg, context, capture,
                                                             {.arguments = ProbeArguments(capture.url(), quick)});
        if (context.Done()) {
            return Fail(context.Err().Wrap("waiting for verified video data: "));
        }
        TRY(capture.Err());
        TRY(capture.CheckReads());
        if (outcome.status) {
            return {};
        }
        if (!quick) {
            const std::string& error = outcome.status.error().text();
            fmt::print(stderr, "Torrent startup probe: {}: {}\n", error, outcome.log.substr(0, kLoggedOutput));
            return Fail(outcome.status.error().Wrap("could not read the video headers: "));
        }
    }
    return {};
}

}  // namespace tovrel::app
