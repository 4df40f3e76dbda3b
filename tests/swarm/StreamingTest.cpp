#include <sys/stat.h>

#include <future>

#include <fmt/core.h>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "base/Text.h"
#include "support/peers/Peer.h"
#include "support/peers/Relay.h"
#include "support/peers/Transmission.h"
#include "support/peers/WireLeecher.h"
#include "support/peers/WirePeer.h"
#include "swarm/TorrentFixture.h"

namespace tovrel::swarm {
namespace {

using Streaming = TorrentFixture;

/// A peer on the sandbox's LAN that knows nobody, fetches whatever it is offered, and counts it. The engine would take
/// one on loopback for the seeder, which comes from the same address. It hears of no other peer from those it meets.
class Leecher {
public:
    enum class Wants { Everything, OnlyWhatItIsTold };

    explicit Leecher(const std::string& torrentFile, Wants wants = Wants::Everything) {
        lt::settings_pack settings;
        settings.set_str(lt::settings_pack::listen_interfaces, fmt::format("192.168.77.2:{}", port_));
        for (const auto discovery : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd,
                                     lt::settings_pack::enable_upnp, lt::settings_pack::enable_natpmp}) {
            settings.set_bool(discovery, false);
        }
        // While it wants nothing it looks like a seed, as does the client, and would hang up.
        settings.set_bool(lt::settings_pack::close_redundant_connections, false);
        session_ = std::make_unique<lt::session>(lt::session_params(settings, {}));
        auto info = std::make_shared<lt::torrent_info>(torrentFile);
        info->clear_trackers();
        lt::add_torrent_params parameters;
        parameters.ti = std::move(info);
        parameters.save_path = folder_.path();
        parameters.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        if (wants == Wants::OnlyWhatItIsTold) {
            parameters.flags |= lt::torrent_flags::default_dont_download;
        }
        torrent_ = session_->add_torrent(std::move(parameters));
    }

    std::string Address() const { return fmt::format("192.168.77.2:{}", port_); }
    std::int64_t Received() const { return torrent_.status({}).total_payload_download; }
    bool Connected() const { return torrent_.status({}).num_peers > 0; }

    void Want(const std::vector<int>& pieces) {
        std::vector<std::pair<lt::piece_index_t, lt::download_priority_t>> priorities;
        for (const int piece : pieces) {
            priorities.emplace_back(piece, lt::default_priority);
        }
        torrent_.prioritize_pieces(priorities);
    }

    bool Has(int piece) const { return torrent_.have_piece(lt::piece_index_t(piece)); }

private:
    const int port_ = FreePort();
    TempFolder folder_;
    std::unique_ptr<lt::session> session_;
    lt::torrent_handle torrent_;
};

int Occurrences(std::string_view text, std::string_view word) {
    int count = 0;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) {
        ++count;
    }
    return count;
}

std::vector<std::string> Described(const std::vector<remote::Entry>& entries) {
    std::vector<std::string> lines;
    for (const remote::Entry& entry : entries) {
        lines.push_back(fmt::format("{} {}{}", entry.path, entry.size,
                                    entry.dir     ? " dir"
                                    : entry.video ? " video"
                                                  : ""));
    }
    return lines;
}

struct Swarm {
    const char* name;
    SeederOptions seeder;
    bool magnet;
};

class AnySwarm : public TorrentFixture, public testing::WithParamInterface<Swarm> {};

TEST_P(AnySwarm, ListsAndReadsTheEndFirst) {
    constexpr std::int64_t kSize = 3 * kMiB + 123;
    content_.Write("Show/notes.txt", PatternBytes(1000));
    content_.Write("Show/Season 1/one.mkv", PatternBytes(kSize));
    content_.Write("Show/Trailer.mp4", PatternBytes(70'000));
    const Seeder seeder(content_ / "Show", GetParam().seeder);

    const auto source = Open(GetParam().magnet ? seeder.Magnet() : seeder.TorrentFile());
    EXPECT_EQ(source->Name(), "Show");
    EXPECT_EQ(Described(Must(source->List(context(), "/"))),
              (std::vector<std::string>{"/Season 1 0 dir", "/notes.txt 1000", "/Trailer.mp4 70000 video"}));
    EXPECT_EQ(Described(Must(source->List(context(), "Season 1/"))),
              std::vector{fmt::format("/Season 1/one.mkv {} video", kSize)});

    EXPECT_TRUE(Reads(*source, "/Season 1/one.mkv", kSize - 5000, 5000));
    EXPECT_TRUE(Reads(*source, "/Trailer.mp4", 0, 70'000));
    EXPECT_TRUE(Reads(*source, "/Season 1/one.mkv", 0, kSize));
    EXPECT_TRUE(Reads(*source, "/notes.txt", 0, 1000));
    EXPECT_TRUE(Eventually([&] { return source->Status().downloaded >= kSize - 64 * kKiB; }));

    // What the source calls itself must open it again, from the metadata that it saved.
    const std::string link = source->Source();
    Relaunch();
    EXPECT_EQ(Open(link)->ID(), source->ID());
}

TEST_P(AnySwarm, FetchesEvictedPiecesAgain) {
    constexpr std::int64_t kCapacity = kMiB;
    constexpr std::int64_t kSize = 4 * kCapacity + 77;
    constexpr std::int64_t kStep = 256 * kKiB;
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(kSize)), GetParam().seeder);
    Relaunch(kCapacity);
    const auto source = Open(GetParam().magnet ? seeder.Magnet() : seeder.TorrentFile());

    for (std::int64_t offset = 0; offset < kSize; offset += kStep) {
        ASSERT_TRUE(Reads(*source, "/film.mkv", offset, std::min(kStep, kSize - offset)));
        ASSERT_LE(CachedBytes(), kCapacity);
    }
    auto other = std::async([&] { return Reads(*source, "/film.mkv", 2 * kCapacity, kCapacity); });
    EXPECT_TRUE(Reads(*source, "/film.mkv", 12'345, kCapacity));
    EXPECT_TRUE(other.get());
    EXPECT_LE(CachedBytes(), kCapacity);
}

INSTANTIATE_TEST_SUITE_P(Swarms, AnySwarm,
                         testing::Values(Swarm{"MagnetOverTcp", {.transport = Transport::TcpOnly}, true},
                                         Swarm{"MagnetOverUtp", {.transport = Transport::UtpOnly}, true},
                                         Swarm{"FileOverTcp", {.transport = Transport::TcpOnly}, false},
                                         Swarm{"FileOverUtp", {.transport = Transport::UtpOnly}, false},
                                         Swarm{"Version2Magnet", {.version = TorrentVersion::V2}, true},
                                         Swarm{"Version2File", {.version = TorrentVersion::V2}, false},
                                         Swarm{"HybridMagnet", {.version = TorrentVersion::Hybrid}, true}),
                         [](const auto& swarm) { return swarm.param.name; });

TEST_F(Streaming, ReadsFromAnIndependentClient) {
    constexpr std::int64_t kSize = 600'000;
    Seeder maker(content_.Write("film.mkv", PatternBytes(kSize)));
    maker.Stop();
    const Peer aria2({{"aria2c", "--no-conf", "-q", "-d", content_.path(), "--bt-seed-unverified", "--seed-ratio=0",
                       fmt::format("--listen-port={}", maker.port()), "--enable-dht=false", "--enable-dht6=false",
                       "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--bt-exclude-tracker=*",
                       "--auto-save-interval=0", maker.TorrentFile()}});
    aria2.AwaitPort(maker.port());

    const auto source = Open(maker.Magnet());
    EXPECT_TRUE(Reads(*source, "/film.mkv", kSize - 100, 100));
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, kSize));
}

class FromTransmission : public TorrentFixture, public testing::WithParamInterface<bool> {};

TEST_P(FromTransmission, ReadsTheWholeFile) {
    constexpr std::int64_t kSize = 3 * kMiB + 4321;
    Seeder maker(content_.Write("film.mkv", PatternBytes(kSize)), {.pieceSize = 256 * kKiB});
    maker.Stop();
    const Transmission transmission(maker.TorrentFile(), content_.path(), maker.port(), GetParam());

    const auto source = Open(maker.Magnet());
    // It answers every request for the metadata, and what came twice is taken off what was received.
    auto first = std::async([&] { return Reads(*source, "/film.mkv", 0, 64 * kKiB); });
    std::int64_t least = 0;
    while (first.wait_for(5ms) != std::future_status::ready) {
        least = std::min(least, source->Status().downloaded);
    }
    EXPECT_GE(least, 0);
    EXPECT_TRUE(first.get()) << transmission.Log();
    EXPECT_TRUE(Reads(*source, "/film.mkv", kSize - 100, 100)) << transmission.Log();
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, kSize)) << transmission.Log();
}

// It unchokes a new connection only in its next round of choking, some ten seconds on.
TEST_F(Streaming, FetchesEvictedPiecesOverTheConnectionItHas) {
    constexpr int kPieceSize = 256 * kKiB;
    constexpr std::int64_t kSize = 40 * kPieceSize;
    Seeder maker(content_.Write("film.mkv", PatternBytes(kSize)), {.pieceSize = kPieceSize});
    maker.Stop();
    const Transmission transmission(maker.TorrentFile(), content_.path(), maker.port(), false);
    const Relay relay(maker.port());
    // Room for four pieces.
    Relaunch(4 * kPieceSize);
    const auto source = Open(fmt::format("{}&x.pe=127.0.0.1:{}", maker.BareMagnet(), relay.port()));

    ASSERT_TRUE(Reads(*source, "/film.mkv", 0, 6 * kPieceSize)) << transmission.Log();
    for (const int offset : {0, kPieceSize + 1000}) {
        EXPECT_TRUE(Reads(*source, "/film.mkv", offset, kPieceSize)) << offset << transmission.Log();
    }
    EXPECT_EQ(relay.accepted(), 1);
}

/// transmission-daemon knows no DONT_HAVE: told that a block cannot be had, it asks for it again.
TEST_F(Streaming, KeepsAPeerThatAsksForWhatTheCacheLetGo) {
    constexpr int kPieceSize = 256 * kKiB;
    constexpr int kPieces = 32;
    constexpr int kHalf = kPieces / 2 * kPieceSize;
    // The engine hangs up on a peer after a hundred failed reads in a row.
    constexpr int kManyTurnedAway = 150;
    const std::string bytes = PatternBytes(kPieces * kPieceSize);
    Seeder maker(content_.Write("film.mkv", bytes), {.pieceSize = kPieceSize});
    maker.Stop();
    // The torrent's tracker leads to the stopped seeder alone, so the daemon gets the rest of the film only from the
    // client.
    Seeder whole(content_ / "film.mkv", {.pieceSize = kPieceSize});
    TempFolder firstHalf;
    firstHalf.Write("film.mkv", bytes.substr(0, kHalf) + std::string(kHalf, '\0'));
    const int port = FreePort();
    const Transmission transmission(maker.TorrentFile(), firstHalf.path(), port, false);
    // The client takes one connection from each address.
    const Relay relay(port, {}, Relay::Protocol::Any, "192.168.77.2");
    // Room for four pieces.
    Relaunch(4 * kPieceSize);
    const auto source =
        Open(fmt::format("{}&x.pe=127.0.0.1:{}&x.pe=192.168.77.2:{}", maker.BareMagnet(), whole.port(), relay.port()));

    ASSERT_TRUE(Reads(*source, "/film.mkv", kHalf, kHalf)) << transmission.Log();
    const auto turnedAway = [&] { return Occurrences(transmission.Log(), "Got a BT_FEXT_REJECT"); };
    EXPECT_TRUE(Eventually([&] { return turnedAway() >= kManyTurnedAway; }, 4 * kPatience)) << turnedAway();

    // Only the daemon has what comes next.
    whole.Stop();
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, 2 * kPieceSize)) << transmission.Log();
    EXPECT_EQ(relay.accepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, FromTransmission, testing::Bool(),
                         [](const auto& utp) { return utp.param ? "TcpAndUtp" : "TcpOnly"; });

/// Seeders that send no REJECT for a cancelled request, though they announce the fast extension.
class FromAnUnconfirmingSeeder : public TorrentFixture, public testing::WithParamInterface<OnCancel> {};

TEST_P(FromAnUnconfirmingSeeder, ReadsTheWholeFile) {
    constexpr std::int64_t kSize = 3 * kMiB + 4321;
    constexpr int kPieceSize = 256 * kKiB;
    Seeder maker(content_.Write("film.mkv", PatternBytes(kSize)), {.pieceSize = kPieceSize});
    maker.Stop();
    const WirePeer seeder(content_ / "film.mkv", kPieceSize, maker.port(), {.onCancel = GetParam()});

    const auto source = Open(maker.TorrentFile());
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, 64 * kKiB));
    EXPECT_TRUE(Reads(*source, "/film.mkv", kSize - 100, 100));
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, kSize));
}

INSTANTIATE_TEST_SUITE_P(Seeders, FromAnUnconfirmingSeeder, testing::Values(OnCancel::Forget, OnCancel::Ignore),
                         [](const auto& kind) { return kind.param == OnCancel::Forget ? "Forgets" : "Ignores"; });

struct Jumper {
    const char* name;
    /// A seeder of our own, or else transmission-daemon.
    std::optional<OnCancel> onCancel;
};

/// A player that reads the start of a film, looks up its index at the end while it holds the start, then plays on.
/// Peers announce the fast extension and never confirm a cancel.
class ToAPlayerThatJumps : public TorrentFixture, public testing::WithParamInterface<Jumper> {};

TEST_P(ToAPlayerThatJumps, ServesEveryRead) {
    constexpr int kPieceSize = 256 * kKiB;
    constexpr std::int64_t kSize = 40 * kPieceSize + 789;
    constexpr int kUploadKiBPerSecond = 2048;
    constexpr auto kReadTime = 20s;
    Seeder maker(content_.Write("film.mkv", PatternBytes(kSize)), {.pieceSize = kPieceSize});
    maker.Stop();
    // Slow enough that read-ahead is still on its way when the player jumps.
    std::optional<WirePeer> ours;
    std::optional<Transmission> transmission;
    if (GetParam().onCancel) {
        ours.emplace(content_ / "film.mkv", kPieceSize, maker.port(),
                     WirePeerOptions{.onCancel = *GetParam().onCancel});
    } else {
        transmission.emplace(maker.TorrentFile(), content_.path(), maker.port(), false, kUploadKiBPerSecond);
    }
    const auto log = [&] { return transmission ? transmission->Log() : std::string(); };
    // A read-ahead of 16 pieces, of which only the nearest 8 are urgent.
    Relaunch(16 * 16 * kPieceSize);
    const auto source = Open(maker.TorrentFile());

    for (int jump = 0; jump < 3; ++jump) {
        const CancelScope bound(context(), kReadTime);
        const std::int64_t start = jump * 10 * kPieceSize;
        auto stream = Must(source->OpenRange(bound.context(), "/film.mkv", start));
        std::string bytes(kPieceSize, '\0');
        const auto first = stream->ReadFull(bytes);
        ASSERT_TRUE(first) << "jump " << jump << ": " << ErrorText(first) << log();
        ASSERT_TRUE(bytes == PatternBytes(bytes.size(), start));
        // Until the read-ahead past the urgent pieces is on its way.
        const std::int64_t before = source->Status().downloaded;
        ASSERT_TRUE(Eventually([&] { return source->Status().downloaded >= before + 8 * kPieceSize; }))
            << "jump " << jump << log();

        // The index, read while the start is held.
        std::string end(1000, '\0');
        const auto count = source->ReadAt(bound.context(), "/film.mkv", end, kSize - 1000 - jump * kPieceSize);
        ASSERT_TRUE(count) << "jump " << jump << ": " << ErrorText(count) << log();
        ASSERT_TRUE(end == PatternBytes(end.size(), kSize - 1000 - jump * kPieceSize));

        // And the film plays on.
        bytes.resize(6 * kPieceSize);
        const auto more = stream->ReadFull(bytes);
        ASSERT_TRUE(more) << "jump " << jump << ": " << ErrorText(more) << log();
        ASSERT_TRUE(bytes == PatternBytes(bytes.size(), start + kPieceSize));
    }
    if (ours) {
        EXPECT_EQ(ours->CancelledPieces(), std::set<int>());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeders, ToAPlayerThatJumps,
                         testing::Values(Jumper{"OfOurOwnThatForgets", OnCancel::Forget},
                                         Jumper{"OfOurOwnThatIgnores", OnCancel::Ignore},
                                         Jumper{"Transmission", std::nullopt}),
                         [](const auto& jumper) { return jumper.param.name; });

TEST_F(Streaming, CallsASeederAgainThatHungUpWhileNothingWasWanted) {
    Seeder seeder(content_.Write("film.mkv", PatternBytes(kMiB)));
    const auto source = Open(seeder.TorrentFile());
    // The tracker leads to the seeder at once. A torrent that wants nothing looks like a seed, of no use to a seeder.
    ASSERT_TRUE(Eventually([&] { return seeder.Disconnections() > 0; }));
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, 100'000));
}

TEST_F(Streaming, DownloadsOnlyTheReadAhead) {
    constexpr std::int64_t kReadAhead = 256 * kKiB;
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(8 * kMiB)));
    Relaunch(16 * kReadAhead);
    const auto source = Open(seeder.Magnet());

    // Unwanted pieces would have the time of the later reads to arrive.
    std::vector<std::unique_ptr<remote::Stream>> streams;
    for (const std::int64_t offset : {6 * kMiB, 4 * kMiB, 2 * kMiB}) {
        char byte;
        streams.push_back(Must(source->OpenRange(context(), "/film.mkv", offset)));
        Must(streams.back()->Read({&byte, 1}));
        EXPECT_TRUE(Eventually([&] { return CachedBytes() == std::ssize(streams) * kReadAhead; }));
    }
    // Read-ahead that reaches further is fetched as far as it reaches, and one that reaches less as far as any reader.
    std::int64_t wanted = 3 * kReadAhead;
    for (const auto& [offset, reach] : {std::pair{0 * kMiB, 4 * kReadAhead}, std::pair{7 * kMiB, 0 * kReadAhead}}) {
        char byte;
        streams.push_back(Must(source->OpenAhead(context(), "/film.mkv", offset, reach)));
        Must(streams.back()->Read({&byte, 1}));
        wanted += std::max(reach, kReadAhead);
        EXPECT_TRUE(Eventually([&] { return CachedBytes() == wanted; }));
    }
    EXPECT_TRUE(Eventually([&] { return source->Status().downloaded == wanted; }));
    EXPECT_EQ(source->Status().peers, 1);
    EXPECT_EQ(source->Status().seeders, 1);
}

TEST_F(Streaming, PlaysFromAPeerFasterThanTheFilmWhileReadAheadFetches) {
    constexpr std::int64_t kFilmRate = 128 * kKiB;
    constexpr std::int64_t kSize = 3 * kMiB;
    constexpr std::int64_t kChunk = 32 * kKiB;
    constexpr auto kChunkTime = std::chrono::milliseconds(1000 * kChunk / kFilmRate);
    // Two pieces' worth, far below a stall that a viewer sees.
    constexpr auto kLongestWait = 1s;
    // As far as the store reads ahead of a player, which here is the whole film.
    constexpr std::int64_t kStoreReadAhead = 64 * kMiB;
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(kSize)),
                        {.uploadLimit = static_cast<int>(kFilmRate * 12 / 10)});
    const auto source = Open(seeder.TorrentFile());

    auto player = Must(source->OpenRange(context(), "/film.mkv", 0));
    std::string bytes(kChunk, '\0');
    ASSERT_TRUE(player->ReadFull(bytes));  // The start-up.

    // The store's read-ahead, further on in the film, fetching as fast as it is given bytes.
    auto reader = std::async(std::launch::async, [&]() -> Result<void> {
        TRY_ASSIGN(auto ahead, source->OpenAhead(context(), "/film.mkv", kMiB, kStoreReadAhead));
        std::string rest(kSize - kMiB, '\0');
        TRY(ahead->ReadFull(rest));
        return {};
    });

    Duration longest{};
    TimePoint due = Clock::now();
    for (std::int64_t offset = kChunk; offset < kSize; offset += kChunk) {
        due += kChunkTime;
        std::this_thread::sleep_until(due);
        const TimePoint asked = Clock::now();
        ASSERT_TRUE(player->ReadFull(bytes)) << offset;
        ASSERT_TRUE(bytes == PatternBytes(bytes.size(), offset)) << offset;
        longest = std::max(longest, Clock::now() - asked);
        due = std::max(due, Clock::now());
    }
    EXPECT_LT(longest, kLongestWait) << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_TRUE(reader.get());
}

TEST_F(Streaming, UploadsNoFasterThanItsLimit) {
    constexpr std::int64_t kLimit = kMiB;
    constexpr auto kSpan = 3s;
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(32 * kMiB)));
    const Leecher leecher(seeder.TorrentFile());
    const auto source = Open(fmt::format("{}&x.pe={}", seeder.Magnet(), leecher.Address()));
    ASSERT_TRUE(Reads(*source, "/film.mkv", 0, 8 * kMiB));

    // What it has is many times what it may send in the span, and on loopback it could send it all at once.
    ASSERT_TRUE(Eventually([&] { return leecher.Received() > 0; }));
    const std::int64_t before = leecher.Received();
    std::this_thread::sleep_for(kSpan);
    const std::int64_t sent = leecher.Received() - before;
    // The limiter may have saved up a few seconds' allowance before the leecher began.
    EXPECT_LE(sent, kLimit * (std::chrono::seconds(kSpan).count() + 3)) << sent;
    EXPECT_GT(sent, 0);
}

// A peer may ask for any piece that the client once announced, though the cache may have let it go since.
TEST_F(Streaming, ServesWhatTheCacheHoldsAndTurnsAwayTheRest) {
    constexpr int kPieceSize = 256 * kKiB;
    constexpr int kPieces = 24;
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(kPieces * kPieceSize)), {.pieceSize = kPieceSize});
    Leecher leecher(seeder.TorrentFile(), Leecher::Wants::OnlyWhatItIsTold);
    // Room for four pieces.
    Relaunch(4 * kPieceSize);
    const auto source = Open(fmt::format("{}&x.pe={}", seeder.Magnet(), leecher.Address()));

    ASSERT_TRUE(Reads(*source, "/film.mkv", 0, 8 * kPieceSize));
    ASSERT_TRUE(Eventually([&] { return leecher.Connected(); }));
    leecher.Want({0, 7});
    EXPECT_TRUE(Eventually([&] { return leecher.Has(7); }));
    EXPECT_TRUE(Reads(*source, "/film.mkv", 8 * kPieceSize, 4 * kPieceSize));
    EXPECT_FALSE(leecher.Has(0));
}

// Peers that call the client, as the tracker tells them to, ask for pieces that it has announced and then let go. It
// answers as each one's protocol says: those with the fast extension expect a REJECT, the others no answer at all.
TEST_F(Streaming, TurnsAwayCallersAsTheirProtocolSays) {
    constexpr int kPieceSize = 256 * kKiB;
    constexpr int kBlockSize = 16 * kKiB;
    // Not all the pieces: a torrent that has them all stops uploading.
    constexpr int kPiecesRead = 20;
    constexpr int kPieces = kPiecesRead + 4;
    constexpr int kCached = kPiecesRead - 1;
    // More of their blocks than the hundred failed reads in a row after which the engine hangs up on a peer.
    constexpr int kEvicted = 13;
    constexpr int kEvictedBlocks = kEvicted * kPieceSize / kBlockSize;
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(kPieces * kPieceSize)), {.pieceSize = kPieceSize});
    // Room for four pieces.
    Relaunch(4 * kPieceSize);
    const auto source = Open(seeder.TorrentFile());
    ASSERT_TRUE(Reads(*source, "/film.mkv", 0, kPiecesRead * kPieceSize));
    ASSERT_TRUE(Eventually([&] { return !seeder.AnnouncedPorts().empty(); }));
    const int port = seeder.AnnouncedPorts().front();
    const std::string hash = lt::torrent_info(seeder.TorrentFile()).info_hashes().v1.to_string();

    const struct {
        const char* from;
        bool fast;
        int rejects;
    } callers[] = {
        {"127.0.0.2", false, 0},
        {"127.0.0.3", true, kEvictedBlocks},
    };
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.fast ? "with the fast extension" : "without the fast extension");
        auto leecher = WireLeecher::Connect(context(), caller.from, port, hash, caller.fast);
        ASSERT_TRUE(leecher) << ErrorText(leecher);
        ASSERT_TRUE(leecher->AwaitUnchoke(context()));
        for (int piece = 0; piece < kEvicted; ++piece) {
            for (int begin = 0; begin < kPieceSize; begin += kBlockSize) {
                ASSERT_TRUE(leecher->Request(piece, begin, kBlockSize));
            }
        }
        // The second block is asked for once the first has come, after all the rest: it shows the connection kept.
        for (const int begin : {0, kBlockSize}) {
            ASSERT_TRUE(leecher->Request(kCached, begin, kBlockSize));
            const auto block = leecher->AwaitBlock(context(), kCached, begin);
            ASSERT_TRUE(block) << ErrorText(block);
            EXPECT_TRUE(*block == PatternBytes(kBlockSize, std::int64_t{kCached} * kPieceSize + begin));
        }
        EXPECT_EQ(leecher->tally().rejects, caller.rejects);
        EXPECT_EQ(leecher->tally().extended, 0);
        EXPECT_EQ(leecher->tally().otherBlocks, std::set<int>());
    }
}

TEST_F(Streaming, ReopensWithoutTheSeederAndFindsItAgain) {
    constexpr std::int64_t kSize = 12 * kMiB;
    Seeder seeder(content_.Write("film.mkv", PatternBytes(kSize)));
    ASSERT_TRUE(Reads(*Open(seeder.Magnet()), "/film.mkv", 0, 200'000));
    seeder.Stop();

    Relaunch();
    const auto source = Open(seeder.BareMagnet());
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, 200'000));

    seeder.Start();
    EXPECT_TRUE(Reads(*source, "/film.mkv", kSize - 1000, 1000));
}

/// The link without the hash of the other version. Its first hash follows its "?".
std::string WithOneHash(const std::string& link, std::string_view dropped) {
    std::vector<std::string_view> kept;
    for (const std::string_view part : Split(std::string_view(link).substr(link.find('?') + 1), "&")) {
        if (part.find(dropped) == std::string_view::npos) {
            kept.push_back(part);
        }
    }
    return "magnet:?" + JoinTexts(kept, "&");
}

TEST_F(Streaming, ReopensAHybridFromALinkWithEitherHash) {
    // Past the read-ahead of the first open, so that its end has to come from the seeder.
    constexpr std::int64_t kSize = 12 * kMiB;
    Seeder seeder(content_.Write("film.mkv", PatternBytes(kSize)), {.version = TorrentVersion::Hybrid});
    ASSERT_TRUE(Reads(*Open(seeder.Magnet()), "/film.mkv", 0, 100'000));
    seeder.Stop();

    for (const std::string_view dropped : {"urn:btmh:", "urn:btih:"}) {
        SCOPED_TRACE(dropped);
        const std::string link = WithOneHash(seeder.BareMagnet(), dropped);
        ASSERT_EQ(link.find(dropped), std::string::npos) << link;
        Relaunch();
        // Neither peer nor tracker could send the metadata.
        const CancelScope brief(context(), 5s);
        const auto source = manager_->Open(brief.context(), link);
        ASSERT_TRUE(source) << link << ": " << source.error().text();
        EXPECT_EQ((*source)->Name(), "film.mkv");

        // The saved peers lead to the seeder when it is back.
        seeder.Start();
        EXPECT_TRUE(Reads(**source, "/film.mkv", kSize - 1000, 1000));
        seeder.Stop();
    }
}

TEST_F(Streaming, ReplacesPiecesThatWereDamagedOrRemoved) {
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(128 * kKiB)));
    ASSERT_TRUE(Reads(*Open(seeder.Magnet()), "/film.mkv", 0, 128 * kKiB));
    manager_->Close();
    const auto pieces = home_.Names("torrents/pieces");
    ASSERT_EQ(pieces.size(), 2u);
    home_.Write("torrents/pieces/" + pieces[0], "cut short");
    home_.Write("torrents/pieces/0123-4.part", "left by a crash");

    Relaunch();
    const auto source = Open(seeder.Magnet());
    Must(Remove(home_ / ("torrents/pieces/" + pieces[1])));
    EXPECT_TRUE(Reads(*source, "/film.mkv", 0, 128 * kKiB));
    EXPECT_EQ(home_.Names("torrents/pieces"), pieces);
}

TEST_F(Streaming, ReportsACacheThatCannotBeWrittenAndRecovers) {
    const Seeder seeder(content_.Write("film.mkv", PatternBytes(200'000)));
    const auto source = Open(seeder.Magnet());
    const std::string pieces = home_ / "torrents/pieces";

    chmod(pieces.c_str(), 0500);
    char byte;
    EXPECT_FALSE(source->ReadAt(context(), "/film.mkv", {&byte, 1}, 0));
    EXPECT_FALSE(context().Done());

    chmod(pieces.c_str(), 0700);
    EXPECT_TRUE(Eventually([&] { return Reads(*source, "/film.mkv", 0, 200'000); }));
}

TEST_F(Streaming, SourcesShareATorrentUntilTheLastCloses) {
    Seeder seeder(content_.Write("film.mkv", PatternBytes(12 * kMiB)));
    const auto first = Open(seeder.Magnet());
    const auto second = Open(" MAGNET" + seeder.BareMagnet().substr(6) + "\n");
    EXPECT_EQ(first->ID(), second->ID());

    Must(first->Close());
    EXPECT_TRUE(first->List(context(), "/").error().Is(ErrorKind::Canceled));
    EXPECT_TRUE(Reads(*second, "/film.mkv", 0, 1000));

    seeder.Stop();
    const auto stream = Must(second->OpenRange(context(), "/film.mkv", 11 * kMiB));
    auto waiting = std::async([&] {
        char byte;
        return stream->Read({&byte, 1});
    });
    Must(second->Close());
    EXPECT_TRUE(waiting.get().error().Is(ErrorKind::Canceled));
}

}  // namespace
}  // namespace tovrel::swarm
