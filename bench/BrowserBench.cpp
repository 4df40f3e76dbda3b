/*
 * Measures how fast the back end answers a client that browses folders. One benchmark times the
 * listing of a large folder against `ls -l`. The other keeps the back end busy with thumbnails and
 * a recursive search, and meanwhile times one small request after another. Both build their files
 * first and talk to the back end through a `Bridge`, whose start is not part of a figure.
 */
#include <unistd.h>

#include <fmt/core.h>

#include "base/Text.h"
#include "bench/Bench.h"
#include "bench/Bridge.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/Run.h"

namespace tovrel::bench {
namespace {

constexpr int kRuns = 5;
constexpr double kMilliseconds = 1000;

/// One name in ten holds "needle".
void WriteFiles(const TempFolder& root, const std::string& folder, int count) {
    for (int number = 0; number < count; ++number) {
        root.Write(fmt::format("{}/{} {:05}.mp3", folder, number % 10 == 0 ? "Needle" : "Track", number), "");
    }
}

BENCHMARK(ListLargeFolder) {
    const TempFolder media;
    WriteFiles(media, ".", 20'000);
    const auto list = [&] {
        // A new back end for each run means that no listing from an earlier run can help, and its
        // start stays outside the timed part.
        Bridge bridge;
        return Seconds([&] {
            bridge.Send({{"action", "local"}, {"path", media.path()}});
            bridge.Await("listing");
        });
    };
    const auto peer = [&] { return Seconds([&] { Output({{"ls", "-l", media.path()}}); }); };
    Report({.what = "List a folder of 20,000 files",
            .unit = "ms",
            .figure = Median(kRuns, list) * kMilliseconds,
            .peer = "ls -l",
            .peerFigure = Median(kRuns, peer) * kMilliseconds,
            .goal = AtMost(3)});
}

BENCHMARK(MetricsWhileBrowsing) {
    constexpr int kSearches = 5;
    const TempFolder media;
    const std::string video = MakeVideo(media / ".original.mp4", {.seconds = 4, .size = "640x360"});
    for (int number = 0; number < 200; ++number) {
        // Hard links give 200 names to one video, so it is encoded and stored just once.
        std::ignore = ::link(video.c_str(), (media / fmt::format("Needle {}.mp4", number)).c_str());
    }
    for (int folder = 0; folder < 1000; ++folder) {
        // Thirty folders share a parent, so folder 65 becomes `2/65`. Each holds 20 files, of
        // which numbers 0 and 10 are needles.
        WriteFiles(media, fmt::format("{}/{}", folder / 30, folder), 20);
    }

    Bridge bridge;
    bridge.Send({{"action", "local"}, {"path", media.path()}});
    bridge.Await("listing");
    bridge.Send({{"action", "search"}, {"text", "needle"}, {"recursive", true}, {"query", 1}});
    // Sampling waits for the first thumbnail, so that the thumbnail work has begun by then.
    bridge.Await("thumbnail");

    // Each refresh runs the search again with no cache, and restarts the thumbnails.
    std::vector<double> samples;
    for (int search = 0; search < kSearches; ++search) {
        bool finished = false;
        // The end of the search may arrive while a metrics answer is awaited, so it is picked out
        // of the events that `Await` passes on the way.
        const auto watch = [&](std::string_view event) { finished |= Contains(event, R"("searching":false)"); };
        bridge.Send({{"action", "refresh"}});
        while (!finished) {
            samples.push_back(Seconds([&] {
                bridge.Send({{"action", "metrics"}});
                bridge.Await("transfer", watch);
            }));
            // The pause lies outside the sample and keeps this loop from loading the back end with
            // requests back to back.
            Must(Context().Sleep(1ms));
        }
    }
    Report({.what = "Answer metrics during thumbnails and a recursive search, 99th percentile",
            .unit = "ms",
            .figure = Percentile(samples, 0.99) * kMilliseconds,
            .goal = AtMost(2)});
}

}  // namespace
}  // namespace tovrel::bench
