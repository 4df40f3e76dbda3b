/*
 * Times the export of a clip by the back end against ffmpeg run directly on the same video. The
 * video is opened once, and its session serves all the exports. Each export is a pair of
 * `record-start` and `record-stop` actions, and the benchmark waits for the event that answers
 * each before it goes on.
 */
#include <fmt/core.h>

#include "app/playback/Recorder.h"
#include "bench/Bench.h"
#include "bench/Bridge.h"
#include "support/Media.h"
#include "support/Run.h"

namespace tovrel::bench {
namespace {

constexpr int kRuns = 3;
constexpr double kStart = 5;
// The clip runs from second 5 to second 15, well inside the 30 s video.
constexpr double kLength = 10;

// The export reads the file through the store, as every clip does; its peer is the same command on the file itself.
BENCHMARK(ClipExport) {
    const TempFolder media;
    const std::string video = MakeVideo(media / "film.mp4", {.seconds = 30, .size = "1280x720", .rate = 25});

    Bridge bridge;
    // Previews are turned off before the folder is opened, so that making them does not compete
    // with the export.
    bridge.Send({{"action", "previews"}, {"enabled", false}});
    bridge.Send({{"action", "local"}, {"path", media.path()}});
    bridge.Await("listing");
    bridge.Send({{"action", "play"}, {"path", video}});
    // Waits for the `play` event that carries a URL, and takes from it the session that the
    // recording actions must name.
    const std::string session = bridge.AwaitHolding("play", "\"url\"")["session"].Text();

    std::uint64_t query = 0;
    const auto exportClip = [&] {
        // Each run has a number of its own, which its start and stop share.
        ++query;
        bridge.Send({{"action", "record-start"},
                     {"query", query},
                     {"session", session},
                     {"position", kStart},
                     {"duration", 30},
                     {"format", "mp4"}});
        bridge.AwaitHolding("recording", "\"started\"");
        // Only the time from the stop to the `saved` event counts. The stop position, 5 + 10 = 15,
        // sets where the clip ends, so nobody has to wait 10 s for it.
        return Seconds([&] {
            bridge.Send(
                {{"action", "record-stop"}, {"query", query}, {"session", session}, {"position", kStart + kLength}});
            bridge.AwaitHolding("recording", "\"saved\"");
        });
    };
    const auto plainFile = [&] {
        // The arguments come from the recorder's own function, so a change to its encoding reaches
        // the peer too. They lack the program, which is put in front below.
        std::vector<std::string> arguments = app::Recorder::encodingArguments({.format = "mp4",
                                                                               .input = video,
                                                                               .output = media / "peer.mp4",
                                                                               .sourceName = "film.mp4",
                                                                               .start = kStart,
                                                                               .length = kLength});
        arguments.insert(arguments.begin(), {"/usr/bin/nice", "-n", "10", "ffmpeg"});
        return Seconds([&] { Output({arguments}); });
    };
    Report({.what = "Export a 10 s MP4 clip of a 720p video",
            .unit = "s",
            .figure = Median(kRuns, exportClip),
            .peer = "the same ffmpeg on the file",
            .peerFigure = Median(kRuns, plainFile),
            .goal = AtMost(1.2)});
}

}  // namespace
}  // namespace tovrel::bench
