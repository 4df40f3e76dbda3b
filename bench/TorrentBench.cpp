#include <optional>
#include <thread>

#include <fmt/core.h>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "bench/Bench.h"
#include "bench/Bridge.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/peers/Relay.h"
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
    std::shared_ptr<swarm::FS> shared() const { return source_; }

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

/// A plain libtorrent client on loopback, that looks for no peers itself.
lt::settings_pack PlainSettings() {
    lt::settings_pack settings;
    settings.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    for (const auto discovery : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd,
                                 lt::settings_pack::enable_upnp, lt::settings_pack::enable_natpmp}) {
        settings.set_bool(discovery, false);
    }
    return settings;
}

/// The rate from the first bytes on, which leaves out the peer's time to unchoke a new client.
class Rate {
public:
    void Count(std::int64_t bytes) {
        if (!first_) {
            first_ = Clock::now();
            firstBytes_ = bytes;
        }
        last_ = Clock::now();
        bytes_ = bytes;
    }

    double MebibytesPerSecond() const {
        return static_cast<double>(bytes_ - firstBytes_) / kMiB / ToSeconds(last_ - first_.value_or(last_));
    }

private:
    std::optional<TimePoint> first_;
    TimePoint last_;
    std::int64_t firstBytes_ = 0;
    std::int64_t bytes_ = 0;
};

/// A fresh torrent's film, registered with a store of its own, as a player reads it.
class TorrentInAStore {
public:
    TorrentInAStore(const std::string& target, std::int64_t size)
        : torrent_(target), store_(Must(stream::Store::New(blocks_.path(), kGiB))) {
        Must(store_->Start());
        file_ =
            store_->Register(torrent_.shared(), {.name = "film.mkv", .path = "/film.mkv", .size = size, .video = true});
    }

    stream::Reader NewReader() { return store_->NewReader({}, file_, stream::kForeground); }

private:
    FreshTorrent torrent_;
    TempFolder blocks_;
    std::unique_ptr<stream::Store> store_;
    stream::File file_;
};

/// Reads the whole film through the store from a fresh torrent source, as a player that reads faster than peers send.
double ReadWholeThroughTheStore(const std::string& target, std::int64_t size) {
    TorrentInAStore film(target, size);
    stream::Reader reader = film.NewReader();
    std::string buffer(kMiB, '\0');
    Rate rate;
    std::int64_t received = 0;
    while (const std::size_t count = Must(reader.Read(buffer))) {
        received += static_cast<std::int64_t>(count);
        rate.Count(received);
    }
    if (received != size) {
        Abort("the torrent was cut short");
    }
    return rate.MebibytesPerSecond();
}

/// A plain libtorrent download of the whole torrent from the one peer named.
double DownloadPlainlyFrom(const std::string& torrentFile, int port) {
    const TempFolder folder;
    lt::session session{lt::session_params(PlainSettings())};
    auto info = std::make_shared<lt::torrent_info>(torrentFile);
    info->clear_trackers();
    lt::add_torrent_params parameters;
    parameters.ti = std::move(info);
    parameters.save_path = folder.path();
    parameters.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    const lt::torrent_handle handle = session.add_torrent(std::move(parameters));
    handle.connect_peer({lt::make_address("127.0.0.1"), static_cast<std::uint16_t>(port)});
    Rate rate;
    for (lt::torrent_status status = handle.status({}); !status.is_seeding; status = handle.status({})) {
        if (status.total_wanted_done > 0) {
            rate.Count(status.total_wanted_done);
        }
        std::this_thread::sleep_for(5ms);
    }
    rate.Count(handle.status({}).total_wanted_done);
    return rate.MebibytesPerSecond();
}

/// A film read at its own rate from a seeder that sends a little faster, as a player reads it.
constexpr std::int64_t kPacedRate = 384 * kKiB;
constexpr std::int64_t kPacedSize = 12 * kMiB;
constexpr std::int64_t kPacedChunk = 64 * kKiB;

/// The longest that a read at the film's rate waits after the first, for `read` that gets the next bytes.
double LongestPacedWait(const std::function<void(std::int64_t offset)>& read) {
    read(0);
    constexpr auto kChunkTime = std::chrono::microseconds(1'000'000 * kPacedChunk / kPacedRate);
    double longest = 0;
    TimePoint due = Clock::now();
    for (std::int64_t offset = kPacedChunk; offset < kPacedSize; offset += kPacedChunk) {
        due += kChunkTime;
        std::this_thread::sleep_until(due);
        longest = std::max(longest, Seconds([&] { read(offset); }));
        due = std::max(due, Clock::now());
    }
    return longest;
}

/// Through the store, whose read-ahead runs beside the player's reads.
double LongestWaitThroughTheStore(const Seeder& seeder) {
    TorrentInAStore film(seeder.TorrentFile(), kPacedSize);
    stream::Reader reader = film.NewReader();
    std::string buffer(kPacedChunk, '\0');
    return LongestPacedWait([&](std::int64_t) {
        std::span<char> rest(buffer);
        while (!rest.empty()) {
            const std::size_t count = Must(reader.Read(rest));
            if (count == 0) {
                Abort("the torrent was cut short");
            }
            rest = rest.subspan(count);
        }
    });
}

/// A plain client that downloads in order, and reads each piece once it has it.
double LongestWaitPlainly(const Seeder& seeder) {
    const TempFolder folder;
    lt::session session{lt::session_params(PlainSettings())};
    lt::add_torrent_params parameters;
    parameters.ti = std::make_shared<lt::torrent_info>(seeder.TorrentFile());
    parameters.save_path = folder.path();
    parameters.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    parameters.flags |= lt::torrent_flags::sequential_download;
    const lt::torrent_handle handle = session.add_torrent(std::move(parameters));
    const std::int64_t pieceSize = handle.torrent_file()->piece_length();
    return LongestPacedWait([&](std::int64_t offset) {
        const int last = static_cast<int>((offset + kPacedChunk - 1) / pieceSize);
        while (!handle.have_piece(lt::piece_index_t(last))) {
            std::this_thread::sleep_for(5ms);
        }
    });
}

}  // namespace

BENCHMARK(TorrentPaced) {
    const TempFolder content;
    const Seeder seeder(content.Write("film.mkv", PatternBytes(kPacedSize)),
                        {.uploadLimit = static_cast<int>(kPacedRate * 12 / 10)});
    const double ours = LongestWaitThroughTheStore(seeder);
    Report({"Torrent: the longest wait after the start, read at the film's rate from a peer 1.2 times as fast", "s",
            ours, "libtorrent sequential download", LongestWaitPlainly(seeder), AtMost(1)});
}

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

/// transmission-daemon answers requests in rounds, twice a second.
BENCHMARK(TorrentWholeFromTransmission) {
    constexpr std::int64_t kSize = 48 * kMiB;
    const TempFolder content;
    Seeder maker(content.Write("film.mkv", PatternBytes(kSize)), {.pieceSize = 256 * kKiB});
    maker.Stop();
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < kClientRuns; ++run) {
        // It serves only the first client that it meets.
        {
            const Transmission seeder(maker.TorrentFile(), content.path(), maker.port(), false);
            ours.push_back(ReadWholeThroughTheStore(maker.Magnet(), kSize));
        }
        const Transmission seeder(maker.TorrentFile(), content.path(), maker.port(), false);
        theirs.push_back(DownloadPlainlyFrom(maker.TorrentFile(), maker.port()));
    }
    Report({"Torrent: a film read whole by a player, from transmission-daemon over TCP", "MiB/s", Percentile(ours, 0.5),
            "libtorrent download", Percentile(theirs, 0.5), AtLeast(0.8)});
}

BENCHMARK(TorrentWholeFromAFarPeer) {
    constexpr std::int64_t kSize = 48 * kMiB;
    const TempFolder content;
    const Seeder seeder(content.Write("film.mkv", PatternBytes(kSize)), {.transport = Transport::TcpOnly});
    const Relay far(seeder.port(), 100ms);
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < kClientRuns; ++run) {
        ours.push_back(
            ReadWholeThroughTheStore(fmt::format("{}&x.pe=127.0.0.1:{}", seeder.BareMagnet(), far.port()), kSize));
        theirs.push_back(DownloadPlainlyFrom(seeder.TorrentFile(), far.port()));
    }
    Report({"Torrent: a film read whole by a player, from a peer 100 ms away", "MiB/s", Percentile(ours, 0.5),
            "libtorrent download", Percentile(theirs, 0.5), AtLeast(0.95)});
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
