/*
 * Runs FFmpeg over a capture of the file until one packet of the wanted stream comes through. A
 * failed quick run is followed by one without the small probing limits, and a video that still
 * fails is tried for sound. Errors of the context or the capture end the probe at once, while
 * FFmpeg's own failure leads on to the next attempt.
 */
#include "app/playback/TorrentStartup.h"

#include <fmt/core.h>

#include "ffmpeg/RunOnCapture.h"
#include "stream/LoopbackServer.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kLoggedOutput = 1200;

std::vector<std::string> ProbeArguments(const std::string& url, const StartupProbe& probe, bool quick) {
    // `-rw_timeout` counts in microseconds, so 120 s becomes 120000000.
    const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(probe.limit).count();
    // `empty_output` makes a run that delivers no packet fail; without it, such a run could pass
    // for a success.
    std::vector<std::string> arguments{
        "-nostdin",    "-hide_banner",          "-loglevel", "error",       "-threads", "1",
        "-rw_timeout", std::to_string(timeout), "-abort_on", "empty_output"};
    if (quick) {
        arguments.insert(arguments.end(), {"-probesize", "262144", "-analyzeduration", "100000"});
    }
    if (probe.stream == StartupStream::Audio) {
        arguments.insert(arguments.end(), {"-i", url, "-map", "0:a:0", "-vn", "-sn", "-dn", "-frames:a", "1"});
    } else {
        arguments.insert(arguments.end(), {"-i", url, "-map", "0:v:0", "-an", "-sn", "-dn", "-frames:v", "1"});
    }
    // Copying spares the decoding: the packet has to arrive, not to decode.
    arguments.insert(arguments.end(), {"-c", "copy", "-f", "null", "-"});
    return arguments;
}

}  // namespace

std::string_view StreamWord(StartupStream stream) {
    return stream == StartupStream::Audio ? "audio" : "video";
}

Result<StartupStream> probeStartup(const Services& services, const Context& context, const stream::File& file,
                                   const StartupProbe& probe) {
    if (file.entry.size == 0) {
        return Fail("the file is empty");
    }
    const stream::Capture capture = services.store.CaptureStartup(context, file);
    const std::string_view word = StreamWord(probe.stream);
    const auto run = [&](StartupStream stream, bool quick) -> Result<ffmpeg::Outcome> {
        // A read that waits until FFmpeg would give up reaches the start-up's deadline, which is what is reported.
        ffmpeg::Outcome outcome = ffmpeg::RunOnCapture(
            services.ffmpeg, context, capture,
            {.arguments = ProbeArguments(capture.url(), {.stream = stream, .limit = probe.limit}, quick)},
            ffmpeg::Stalls::LeftToTheContext);
        // Asked before anything else, since a run cut short by the context may also fail in other
        // ways, which would hide the deadline.
        if (context.Done()) {
            const Error why = context.Err();
            if (why.Is(ErrorKind::DeadlineExceeded)) {
                return Fail(fmt::format("no peer sent verified {} data in time", word), ErrorKind::DeadlineExceeded);
            }
            return Fail(why.Wrap(fmt::format("waiting for verified {} data: ", word)));
        }
        // A failed capture is reported in place of FFmpeg's status, which may merely show its
        // effect.
        TRY(capture.Err());
        TRY(capture.CheckReads());
        return outcome;
    };
    TRY_ASSIGN(ffmpeg::Outcome outcome, run(probe.stream, true));
    if (!outcome.status) {
        TRY_ASSIGN(outcome, run(probe.stream, false));
    }
    if (outcome.status) {
        return probe.stream;
    }
    // Its headers have been read by now, so a look at its sound costs no further wait on the swarm.
    if (probe.stream == StartupStream::Video) {
        // `outcome` keeps the video's failure, so when no sound is found either, that is what gets
        // logged and returned.
        TRY_ASSIGN(const ffmpeg::Outcome sound, run(StartupStream::Audio, false));
        if (sound.status) {
            return StartupStream::Audio;
        }
    }
    const std::string& name = file.entry.name;
    // The URLs are replaced before the log is cut to 1200 bytes, as a cut through one could keep
    // it from being recognised.
    fmt::print(stderr, "Torrent startup probe: {}: {}\n",
               stream::WithoutLoopbackURLs(outcome.status.error().text(), name),
               stream::WithoutLoopbackURLs(outcome.log, name).substr(0, kLoggedOutput));
    return Fail(outcome.status.error().Wrap(fmt::format("could not read the {} headers: ", word)));
}

}  // namespace tovrel::app
