#include <optional>

#include <fmt/core.h>

#include "bench/Bench.h"
#include "bench/Bridge.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/peers/Seeder.h"
#include "support/peers/Transmission.h"
#include "swarm/Manager.h"

namespace tovrel::bench {

namespace {

constexpr int kRuns = 5;
/// Each start from another client takes the seconds that its choking rounds take.
constexpr int kClientRuns = 3;
constexpr std::int64_t kFilmSize = 64 * kMiB;

/// A torrent source on a fresh data folder, as a player's first open of a link makes it.
class FreshTorrent {
public:
    explicit FreshTorrent(const std::string& target) : source_(Must(manager_.Open({}, target))) {}

    swarm::FS& source() { return *source_; }

    void ReadAt(std::int64_t offset, std::size_t size) {
        std::string buffer(size, '\0');
        if (Must(source_->ReadAt({}, "/film.mkv", buffer, offset)) != size) {
            Abort("the torrent was cut short");
        }
    }

private:
    TempFolder folder_;
    swarm::Manager manager_{folder_ / "torrents"};
    std::shared_ptr<swarm::FS> source_;
};

double SecondsToFirstByte(const Seeder& seeder) {
    return Median(kRuns, [&] {
        // Closing it is not part of the start.
        std::optional<FreshTorrent> torrent;
        return Seconds([&] { torrent.emplace(seeder.Magnet()).ReadAt(0, 1); });
    });
}

/// From the magnet link to the `play` event of a film picked at once, as the player would then show its first picture.
double SecondsToFirstPicture(const Seeder& maker, const std::string& content) {
    return Median(kClientRuns, [&] {
        // It serves only the first client that it meets.
        const Transmission seeder(maker.TorrentFile(), content, maker.port(), false);
        Bridge bridge;
        return Seconds([&] {
            bridge.Send({{"action", "torrent"}, {"path", maker.Magnet()}});
            bridge.Await("listing");
            bridge.Send({{"action", "play"}, {"path", "/film.mp4"}});
            bridge.Await("play", [](std::string_view event) {
                if (event.find(R"("type":"prepare-error")") != event.npos) {
                    Abort(fmt::format("the film did not start: {}", event));
                }
            });
        });
    });
}

}  // namespace

BENCHMARK(TorrentStart) {
    const TempFolder content;
    const Seeder seeder(content.Write("film.mkv", PatternBytes(kFilmSize)));
    Report({.what = "Torrent: magnet link to its first byte",
            .unit = "s",
            .figure = SecondsToFirstByte(seeder),
            .goal = AtMost(2)});

    // aria2 and other clients with µTP off let the engine's µTP call go unanswered before it tries TCP.
    const TempFolder tcpContent;
    const Seeder tcpSeeder(tcpContent.Write("film.mkv", PatternBytes(kFilmSize)), {.transport = Transport::TcpOnly});
    Report({.what = "Torrent: magnet link to its first byte, from a peer that speaks TCP only",
            .unit = "s",
            .figure = SecondsToFirstByte(tcpSeeder),
            .goal = AtMost(2)});

    Report({.what = "Torrent: a seek to a place not fetched yet",
            .unit = "s",
            .figure = Median(kRuns,
                             [&] {
                                 FreshTorrent torrent(seeder.Magnet());
                                 torrent.ReadAt(0, 1);
                                 return Seconds([&] { torrent.ReadAt(kFilmSize * 7 / 10, 1); });
                             }),
            .goal = AtMost(1)});
}

BENCHMARK(TorrentFromTransmission) {
    const TempFolder content;
    // Its index lies at its end, as in many films, so that the start reads there after the first pieces.
    MakeVideo(content / "Show/film.mp4", {.seconds = 60, .size = "320x180"});
    Seeder maker(content / "Show");
    maker.Stop();
    Report({.what = "Torrent: magnet link to the first picture, from transmission-daemon over TCP",
            .unit = "s",
            .figure = SecondsToFirstPicture(maker, content.path()),
            .goal = AtMost(15)});
}

BENCHMARK(TorrentSequential) {
    const TempFolder content;
    const Seeder seeder(content.Write("film.mkv", PatternBytes(kFilmSize)));
    const auto mebibytesPerSecond = [](double seconds) { return static_cast<double>(kFilmSize / kMiB) / seconds; };
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < kRuns; ++run) {
        // Takes turns with the plain download, so that both meet the same load on the machine.
        std::optional<FreshTorrent> torrent;
        ours.push_back(mebibytesPerSecond(Seconds([&] {
            const auto stream = Must(torrent.emplace(seeder.TorrentFile()).source().OpenRange({}, "/film.mkv", 0));
            std::string buffer(kMiB, '\0');
            std::int64_t received = 0;
            while (const std::size_t count = Must(stream->Read(buffer))) {
                received += static_cast<std::int64_t>(count);
            }
            if (received != kFilmSize) {
                Abort("the torrent was cut short");
            }
        })));
        const TempFolder folder;
        theirs.push_back(mebibytesPerSecond(ToSeconds(DownloadPlainly(seeder, folder.path()))));
    }
    Report({"Torrent: reading a file from start to end", "MiB/s", Percentile(ours, 0.5), "libtorrent download",
            Percentile(theirs, 0.5), AtLeast(0.5)});
}

}  // namespace tovrel::bench
