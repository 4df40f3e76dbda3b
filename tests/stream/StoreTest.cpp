/*
 * Runs a whole store, with its block folder and its loopback HTTP server, against pattern sources
 * and local files, and compares what clients get with the bytes that belong at each offset. A test
 * registers a file, reads it by URL, reader, prefetch, download or capture, and then looks at the
 * source's log, the block files or the count of active jobs. The fixture owns the sources, so they
 * outlive a restart of the store, and one log tells which blocks were fetched again. A source with
 * a shut gate holds requests midway for the tests of canceling and closing.
 */
#include "stream/Store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <future>
#include <random>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Sha256.h"
#include "base/TaskGroup.h"
#include "base/Text.h"
#include "base/Volume.h"
#include "http/Server.h"
#include "http/Url.h"
#include "remote/Local.h"
#include "stream/BlockFolder.h"
#include "stream/GatedSource.h"
#include "stream/LoopbackServer.h"
#include "support/Fetch.h"
#include "support/Flood.h"
#include "support/PeakWatch.h"
#include "support/Run.h"
#include "support/SmallVolume.h"
#include "support/Test.h"

namespace tovrel::stream {
namespace {

using Gate = GatedSource::Gate;

class StoreTest : public testing::Test {
protected:
    StoreTest() { Restart(); }

    // The old store goes first, so that two never work on the same folder at once. The blocks on
    // disk stay, and so do the logs of the sources.
    void Restart(std::int64_t diskLimit = kGiB) {
        store.reset();
        store = Must(Store::New(folder / "blocks", diskLimit));
        Must(store->Start());
    }

    // The path is fixed, so two registrations of the same size stand for the same file, and
    // another size gives another key.
    File Register(std::int64_t size, std::shared_ptr<remote::FS> from = nullptr) {
        return store->Register(from ? from : source, {.path = "/film", .size = size});
    }

    File RegisterLocal(const std::string& path) {
        return store->Register(std::make_shared<remote::Local>(), remote::FromInfo(folder.path(), Must(Stat(path))));
    }

    std::string BlockPath(const File& file, std::int64_t index) { return folder / ("blocks/" + file.NameOf(index)); }

    // Both ends of an HTTP range are inclusive: offset 10 and length 5 ask for bytes=10-14. The
    // length must be at least 1.
    static Fetched FetchRange(const std::string& url, std::int64_t offset, std::int64_t length) {
        return Fetch(url, {{"Range", fmt::format("bytes={}-{}", offset, offset + length - 1)}});
    }

    TempFolder folder;
    const std::shared_ptr<GatedSource> source = std::make_shared<GatedSource>(Gate::Open);
    const std::shared_ptr<GatedSource> stalled = std::make_shared<GatedSource>(Gate::Shut);
    std::unique_ptr<Store> store;
};

TEST_F(StoreTest, ServesConcurrentRandomRangesExactlyAroundFourGibibytes) {
    // The data starts 6 MiB below 4 GiB and ends 10 MiB and 123 bytes above it, so that offsets
    // too large for 32 bits are used as well. Writing at kFrom leaves a hole before it, so the
    // file can take far less space than its size.
    constexpr std::int64_t kFrom = 4 * kGiB - 6 * kMiB;
    constexpr std::int64_t kSpan = 16 * kMiB + 123;
    const std::string bytes = PatternBytes(kSpan, kFrom);
    Must(Must(OpenFile::CreateExclusive(folder / "sparse")).WriteAt(bytes, kFrom));
    const std::string url = store->URL(RegisterLocal(folder / "sparse"));

    TaskGroup clients;
    for (unsigned seed = 0; seed < 8; ++seed) {
        clients.Spawn([&, seed] {
            // Each client has a generator of its own, seeded by its number, so the threads share
            // none and the requests are the same in each run.
            std::mt19937 random(seed);
            for (int request = 0; request < 20; ++request) {
                const std::int64_t offset = random() % kSpan;
                const std::int64_t length = 1 + random() % kMiB;
                // A range may reach past the end of the file; the answer then has to stop there,
                // just as substr cuts the expected bytes.
                EXPECT_TRUE(FetchRange(url, kFrom + offset, length).body == bytes.substr(offset, length)) << offset;
            }
        });
    }
    clients.Wait();
    EXPECT_EQ(Fetch(url, {{"Range", "bytes=-5"}}).body, bytes.substr(kSpan - 5));
}

TEST_F(StoreTest, FfprobeReadsAVideoThroughItsUrl) {
    const std::string url = store->URL(RegisterLocal(MakeVideo(folder / "film.mp4")));
    // ffprobe has to read the whole video to count its frames. no_proxy keeps its request from
    // going to a proxy set in the environment.
    EXPECT_EQ(Output({{"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                       "stream=nb_read_frames", "-of", "csv=p=0", url},
                      {{"no_proxy", "127.0.0.1"}}}),
              "30\n");
}

TEST_F(StoreTest, ServesOnlyRegisteredFilesUnderItsToken) {
    const File file = Register(10);
    // The key is a hash over fields parted by zero bytes. The separator is built with an explicit
    // length because the literal "\0" would turn into an empty string.
    EXPECT_EQ(file.key, Sha256Hex(ReplaceAll("scripted|/film|10|0", "|", std::string(1, '\0'))));
    const std::string url = store->URL(file);
    const std::string prefix(TrimSuffix(url, file.key));
    // A URL is made of origin, token, slash and key. Taking 65 characters off the prefix drops the
    // 64 of the token and the slash after it, and leaves the origin with its own slash.
    const std::string origin = prefix.substr(0, prefix.size() - 65);
    // Kept alive, so that its 404 on the first file's URL comes from the mismatch and not from its
    // having ended. Both keys have the same length, so cutting its URL at url.size() leaves just
    // the capture's part.
    const Capture ofAnother = store->Capture({}, Register(11));
    // The temporary capture ends with this statement, and its URL stops being served.
    const std::string unregistered = store->Capture({}, file).url();

    const std::pair<std::string, int> cases[] = {
        {url + "/", 200},
        {url + "?capture=", 200},
        {store->URL(Register(0)), 200},
        {url + "/more", 404},
        {prefix + "/" + file.key, 404},
        {prefix + std::string(64, '0'), 404},
        {origin + std::string(64, '0') + "/" + file.key, 404},
        {url + ofAnother.url().substr(url.size()), 404},
        {unregistered, 404},
    };
    for (const auto& [asked, status] : cases) {
        EXPECT_EQ(Fetch(asked).status, status) << asked;
    }
    EXPECT_EQ(Fetch(url, {}, "POST").status, 405);
    EXPECT_EQ(Fetch(url).headers.Get("Cache-Control"), "private, no-store");
}

TEST_F(StoreTest, NamesTheFileInPlaceOfItsUrlInMessages) {
    const File file = Register(10);
    const std::string url = store->URL(file);
    // Split at its slashes, the URL gives the scheme, an empty part, the host with its port, and
    // then the token at index 3.
    const std::string token(Split(url, "/")[3]);
    // This capture has already ended, so the store refuses its URL and ffprobe has an error to
    // report below.
    const std::string capture = store->Capture({}, file).url();
    const std::pair<std::string, std::string> cases[] = {
        {fmt::format("[http @ 0x5] {}: Server returned 404 Not Found", capture),
         "[http @ 0x5] film: Server returned 404 Not Found"},
        {fmt::format("{} and {}?background=1", url, url), "film and film"},
        {fmt::format("'{}'", url), "'film'"},
        {"http://127.0.0.1:80/short/x", "http://127.0.0.1:80/short/x"},
        {"http://127.0.0.1:", "http://127.0.0.1:"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(WithoutLoopbackURLs(message, "film"), shown) << message;
        EXPECT_FALSE(Contains(WithoutLoopbackURLs(message, "film"), token));
    }

    // As FFmpeg's tools tell of a file that they cannot read.
    std::string told;
    const auto keep = [&](std::string_view bytes) -> Result<void> {
        told.append(bytes);
        return {};
    };
    const auto ignore = [](std::string_view) -> Result<void> { return {}; };
    ASSERT_FALSE(RunCommand({}, {{"ffprobe", "-v", "error", capture}, {{"no_proxy", "127.0.0.1"}}}, ignore, keep));
    // Makes sure that the tool did print the URL; without this the next check could pass on text
    // that never held the token.
    ASSERT_TRUE(Contains(told, token)) << told;
    EXPECT_FALSE(Contains(WithoutLoopbackURLs(told, "film"), token));
    EXPECT_TRUE(Contains(WithoutLoopbackURLs(told, "film"), "film")) << WithoutLoopbackURLs(told, "film");
}

TEST_F(StoreTest, ABackgroundRegistrationLeavesThePlayersSource) {
    const File file = Register(10);
    EXPECT_EQ(store->RegisterBackground(stalled, file.entry).fs, stalled);
    // The background source has a shut gate, so this fetch would hang if the registration had put
    // it in place of the player's source.
    EXPECT_EQ(Fetch(store->URL(file)).body, PatternBytes(10));
}

TEST_F(StoreTest, ServesAFileOnAnotherServer) {
    // The file is not registered: another server passes the request and the file to the store,
    // which picks out the range and answers with the given type.
    const File file{source, {.size = 100}, "unregistered"};
    const http::Server server(Must(http::Listener::Open()), [&](auto& writer, const auto& request) {
        store->ServeFile(writer, request, file, "video/mp4");
    });
    const Fetched answer = FetchRange(server.origin(), 10, 5);
    EXPECT_EQ(answer.body, PatternBytes(5, 10));
    EXPECT_EQ(answer.headers.Get("Content-Type"), "video/mp4");
}

// A block file cut short, or one of the right length that cannot be read (left by a run under another user), is
// fetched again and replaced.
TEST_F(StoreTest, TheNextRunFetchesOnlyTheDamagedBlocks) {
    // Three full blocks and one of 9 bytes, so the indexes run from 0 to 3.
    constexpr std::int64_t kSize = 3 * kBlockSize + 9;
    Must(store->Prefetch({}, Register(kSize), 0, kSize));
    Restart();
    const File file = Register(kSize);
    ASSERT_EQ(::truncate(BlockPath(file, 1).c_str(), 100), 0);
    ASSERT_EQ(::chmod(BlockPath(file, 2).c_str(), 0), 0);
    EXPECT_TRUE(store->AllCached(file, {0, 3}));
    // One damaged block is enough to fail a list, as {0, 1} shows. Block 4 lies past the end, and
    // an empty list counts as not cached.
    for (const Indexes& incomplete : {Indexes{0, 1}, Indexes{2}, Indexes{4}, Indexes{}}) {
        EXPECT_FALSE(store->AllCached(file, incomplete));
    }

    EXPECT_TRUE(Fetch(store->URL(file)).body == PatternBytes(kSize));
    // Closing lets the writes of the refetched blocks finish before their files are looked at.
    store->Close();
    // The first run read 0 to 3, and the second adds just the two damaged blocks.
    EXPECT_EQ(source->Reads(), (Indexes{0, 1, 2, 3, 1, 2}));
    EXPECT_EQ(Must(Stat(BlockPath(file, 1))).size, kBlockSize);
    EXPECT_TRUE(Must(ReadFile(BlockPath(file, 2))) == PatternBytes(kBlockSize, 2 * kBlockSize));
}

/// Asks for the URL over HTTP/1.0, on a connection that takes only a few kibibytes at a time.
OpenFile AskSlowly(const std::string& url) {
    const http::Url parsed = Must(http::Url::Parse(url));
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int room = 4 * kKiB;
    // Set before connecting, because the window offered to the server follows from the buffer's
    // size when the connection is made.
    EXPECT_EQ(::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
    const sockaddr_in address{.sin_family = AF_INET,
                              .sin_port = htons(ParseNumber<std::uint16_t>(parsed.Port()).value()),
                              .sin_addr = {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    OpenFile connection(std::move(socket), url);
    // With HTTP/1.0 the server closes the connection after the body, so the caller can read until
    // the stream ends.
    Must(connection.Write(fmt::format("GET {} HTTP/1.0\r\n\r\n", parsed.escapedPath)));
    return connection;
}

// Blocks go out from their files where the folder has them. A name stands for one content, so a later block may come
// from the file that replaced its own, but the block being sent is never mixed with the bytes that replace it.
TEST_F(StoreTest, SendsEachBlockWholeWhileItsFileIsReplaced) {
    // More than the two sockets hold, so that the server is still sending when the files change.
    constexpr std::int64_t kBlocks = 32;
    constexpr std::int64_t kSize = kBlocks * kBlockSize;
    const File file = Register(kSize);
    Must(store->Prefetch({}, file, 0, kSize));
    const auto written = [&](std::int64_t index) {
        const auto info = Stat(BlockPath(file, index));
        return info && info->size == kBlockSize;
    };
    // The blocks may reach the disk after the prefetch has returned, so wait for each file to have
    // its full length.
    for (std::int64_t index = 0; index < kBlocks; ++index) {
        ASSERT_TRUE(Eventually([&] { return written(index); })) << index;
    }

    OpenFile client = AskSlowly(store->URL(file));
    // Once a byte of the body has come, the first block's file is open on the server's side.
    std::string answer;
    std::string buffer(kKiB, '\0');
    const auto bodyBegun = [&] {
        const auto parts = Cut(answer, "\r\n\r\n");
        return parts && !parts->second.empty();
    };
    // A read may bring part of the body along with the headers. It is all kept in the answer, so
    // the comparison below misses nothing.
    while (!bodyBegun()) {
        const std::size_t count = Must(client.Read(buffer));
        ASSERT_GT(count, 0u);
        answer.append(buffer, 0, count);
    }
    const std::string replacement(kBlockSize, 'x');
    for (std::int64_t index = 0; index < kBlocks; ++index) {
        // A rename gives the name to a new file and leaves one that is already open with its old
        // bytes; writing into the block file would change what is being sent.
        Must(Rename(folder.Write("replacement", replacement), BlockPath(file, index)));
    }
    buffer.resize(kMiB);
    while (const std::size_t count = Must(client.Read(buffer))) {
        answer.append(buffer, 0, count);
    }

    const auto body = Cut(answer, "\r\n\r\n");
    ASSERT_TRUE(body);
    ASSERT_EQ(std::ssize(body->second), kSize);
    const std::string original = PatternBytes(kSize);
    for (std::int64_t index = 0; index < kBlocks; ++index) {
        const std::string_view sent = body->second.substr(index * kBlockSize, kBlockSize);
        EXPECT_TRUE(sent == std::string_view(original).substr(index * kBlockSize, kBlockSize) || sent == replacement)
            << index;
    }
    // The first block's file was open before the first rename, so here the original is the one
    // right answer.
    EXPECT_TRUE(body->second.starts_with(std::string_view(original).substr(0, kBlockSize)));
}

TEST_F(StoreTest, PlaysMoreThanMemoryHoldsWithAnUnwritableFolder) {
    constexpr std::int64_t kSize = 72 * kMiB;
    // Mode 0500 lets the folder be read but no file be made in it. Root is not bound by that, so
    // the checks for an empty folder are left out for root.
    ASSERT_EQ(::chmod((folder / "blocks").c_str(), 0500), 0);
    const File file = Register(kSize);
    EXPECT_TRUE(Fetch(store->URL(file)).body == PatternBytes(kSize));
    if (::geteuid() != 0) {
        EXPECT_TRUE(folder.Names("blocks").empty());
        EXPECT_FALSE(store->AllCached(file, {0}));
    }
}

TEST_F(StoreTest, AnAbandonedRequestFreesItsJobs) {
    http::Client client;
    {
        const auto answer = Must(client.Send({}, {.url = Must(http::Url::Parse(store->URL(Register(kGiB, stalled))))}));
        // Seven jobs, starting 32 blocks apart, are held at the shut gate.
        EXPECT_TRUE(Eventually([&] { return stalled->Waiting() == Indexes{0, 32, 64, 96, 128, 160, 192}; }));
    }
    // Leaving the scope above dropped the answer. The gate is still shut, so the jobs can end only
    // by being canceled.
    EXPECT_TRUE(Eventually([&] { return store->Active() == 0; }));
}

TEST_F(StoreTest, ClosesAFloodOverItsBoundAtAcceptWhileThePlayerReadsOn) {
    constexpr std::ptrdiff_t kBound = 128;
    const http::Url url = Must(http::Url::Parse(store->URL(Register(10))));
    const auto port = ParseNumber<std::uint16_t>(url.Port()).value_or(0);
    const std::string request = url.escapedPath;
    const std::string tail = "\r\n\r\n" + PatternBytes(10);
    const Descriptor player = ConnectFrom(port);
    ASSERT_TRUE(AskOnConnection(player, request, tail));
    // Counted once the player is connected and served, so that the comparison below measures what
    // the flood adds.
    const auto threads = CountThreads();

    std::vector<Descriptor> flood;
    for (int client = 0; client < 3 * kBound; ++client) {
        flood.push_back(ConnectFrom(port));
        if (client % 16 == 0) {
            // Asking again after every 16th client shows a player that is shut out while the flood
            // is still growing.
            EXPECT_TRUE(AskOnConnection(player, request, tail)) << client;
        }
    }
    const auto open = [&] {
        return std::ranges::count_if(flood, [](const Descriptor& socket) { return socket && !ClosedByPeer(socket); });
    };
    // The player's connection takes one of the 128 places, so 127 of the 384 flood sockets stay
    // open.
    ASSERT_TRUE(Eventually([&] { return open() == kBound - 1; })) << open();
    EXPECT_LE(CountThreads(), threads + kBound);
    EXPECT_TRUE(AskOnConnection(player, request, tail));
}

TEST_F(StoreTest, CloseEndsBlockedReadersAndDownloads) {
    const File cached = Register(10);
    Must(store->Prefetch({}, cached, 0, 10));
    const File file = Register(2 * kBlockSize, stalled);
    const OpenFile local = Must(OpenFile::CreateExclusive(folder / "copy"));
    // The byte at kBlockSize lies in block 1, which tells the player's read from that of the
    // download, which begins at block 0. Waiting for each in turn makes sure that both are blocked
    // when the store closes.
    auto player = std::async(std::launch::async, [&] { return FetchRange(store->URL(file), kBlockSize, 1); });
    EXPECT_TRUE(Eventually([&] { return stalled->Waiting() == Indexes{1}; }));
    auto download = std::async(std::launch::async, [&] { return ErrorText(store->Download({}, file, local)); });
    EXPECT_TRUE(Eventually([&] { return stalled->Waiting() == Indexes{0, 1}; }));

    store->Close();
    EXPECT_FALSE(player.get().whole);
    EXPECT_EQ(download.get(), "context canceled");
    // On a closed store a block that would need a fetch fails, while one that the store already
    // holds is still served.
    EXPECT_EQ(ErrorText(store->NewReader({}, file, kForeground).Next()), "context canceled");
    EXPECT_EQ(ErrorText(store->NewReader({}, cached, kForeground).Next()), "(no error)");
}

// The first prune learns what an earlier run left; later ones know the folder by the blocks that the store writes.
TEST_F(StoreTest, PrunesTheOldestUnpinnedFiles) {
    // Blocks have 10 bytes in this test, so a limit of 29 has room for two.
    Restart(29);
    const File file = Register(kGiB);
    // Written newest first, so that the result has to follow the modification times and not the
    // order of writing.
    for (const std::int64_t index : {3, 2, 1, 0}) {
        Must(SetModified(folder.Write("blocks/" + file.NameOf(index), "0123456789"), index * 1'000'000'000));
    }
    // Left by a run that ended while writing, and being written now.
    Must(SetModified(folder.Write("blocks/.block-1", "0123456789"), 0));
    folder.Write("blocks/.block-2", "0123456789");
    Hold first = store->Pin(file, {0, 0});
    Hold second = store->Pin(file, {0});
    first.Release();
    // Releasing a hold twice counts once: block 0 stays pinned by the second hold.
    first.Release();
    store->Prune();
    // Four blocks make 40 bytes. Block 0 is the oldest but pinned, so 1 and 2 go, which leaves 20.
    // The old unfinished file goes as well, while the fresh one stays and is not counted; with its
    // 10 bytes the sum would be 30, and block 3 would have to go too.
    EXPECT_EQ(folder.Names("blocks"), (std::vector<std::string>{".block-2", file.NameOf(0), file.NameOf(3)}));

    second.Release();
    const File added = store->Register(source, {.path = "/added", .size = 10});
    Must(store->Prefetch({}, added, 0, 10));
    // Closing first makes sure that the new block is in the folder when the prune runs.
    store->Close();
    store->Prune();
    // The new block brings the sum to 30 bytes, one over the limit, and block 0, no longer pinned,
    // is the oldest.
    EXPECT_EQ(folder.Names("blocks"), (std::vector<std::string>{".block-2", added.NameOf(0), file.NameOf(3)}));
}

TEST_F(StoreTest, PrunesByItselfAsBlocksArrive) {
    // With a limit of 0 no block may stay, and the test itself does not call Prune.
    Restart(0);
    for (int number = 0; number < 512; ++number) {
        Must(store->Prefetch({}, store->Register(source, {.path = std::to_string(number), .size = 1}), 0, 1));
    }
    EXPECT_TRUE(Eventually([&] { return folder.Names("blocks").empty(); }));
}

// Prunes fall behind a reader that is faster than they are; the folder must not.
TEST_F(StoreTest, KeepsTheFolderWithinItsLimitDuringAReadAtFullSpeed) {
    constexpr std::int64_t kLimit = 256 * kMiB;
    // Blocks written between two prunes may take the folder over its limit, by at most kBlockSize
    // each.
    constexpr std::int64_t kBound = kLimit + BlockFolder::kWritesPerPrune * kBlockSize;
    Restart(kLimit);
    const File file = Register(3 * kLimit);
    PeakWatch folderSize(PeakWatch::FolderBytes(folder / "blocks"));
    Reader reader = store->NewReader({}, file, kSaving);
    std::int64_t read = 0;
    while (read < file.entry.size) {
        read += static_cast<std::int64_t>(Must(reader.Next()).size());
    }
    // Destroying the store ends its work on the folder before the peak and the final size are
    // taken.
    store.reset();
    EXPECT_LE(folderSize.Stop(), kBound);
    // Keeps the test from passing with a folder that held next to nothing.
    EXPECT_GE(PeakWatch::FolderBytes(folder / "blocks")(), kLimit / 2);
}

// What the data folder's volume has left is for settings, playlists and the like, not for blocks.
TEST(StoreOnASmallVolume, LeavesTheReserveFree) {
    // Declared before the store, so that it is destroyed after it.
    const SmallVolume volume(128 * kMiB);
    constexpr std::int64_t kSize = 300 * kMiB;
    // The limit of 1 GiB is larger than the volume, so it is the reserve that has to hold the
    // blocks back.
    const auto store = Must(Store::New(volume.path() + "/blocks", kGiB));
    Must(store->Start());
    const File file = store->Register(std::make_shared<GatedSource>(Gate::Open), {.path = "/film", .size = kSize});
    PeakWatch used([&] {
        const VolumeSpace space = Must(SpaceOf(volume.path()));
        return space.size - space.available;
    });
    EXPECT_TRUE(Fetch(store->URL(file)).body == PatternBytes(kSize));
    store->Close();
    const VolumeSpace space = Must(SpaceOf(volume.path()));
    EXPECT_LE(used.Stop(), space.size - CacheReserve(space));
    EXPECT_GT(space.size - space.available, 32 * kMiB);
    Must(WriteFileAtomically(volume.path() + "/settings.json", std::string(kMiB, 'x')));
}

TEST_F(StoreTest, ACaptureRecordsItsBlocksWithinTheBudget) {
    const File file = Register(258 * kBlockSize);
    const Capture capture = store->Capture({}, file);
    // The two bytes lie on either side of the border between blocks 7 and 8, so both blocks are
    // recorded.
    EXPECT_TRUE(FetchRange(capture.url(), 8 * kBlockSize - 1, 2).whole);
    EXPECT_EQ(capture.Blocks(), (Indexes{7, 8}));
    Must(capture.Err());

    // A block counts once towards the budget: 7 and 8 are among the 256 blocks from 0 to 255, so
    // the answer breaks off after 256 of the 258 blocks.
    EXPECT_EQ(Fetch(capture.url()).body.size(), 256 * kBlockSize);
    EXPECT_EQ(ErrorText(capture.Err()), "seek preparation exceeded its 64 MiB budget");
    // Block 0 is recorded already, so it is served even with the budget spent. The source URL
    // below has no such budget and gives all 258 blocks.
    EXPECT_TRUE(FetchRange(capture.url(), 0, 1).whole);
    EXPECT_TRUE(Fetch(store->SourceURL({}, file).url()).whole);
}

TEST_F(StoreTest, ACapturesReadsEndWithItsContext) {
    const CancelScope scope;
    const Capture capture = store->CaptureStartup(scope.context(), Register(kGiB, stalled));
    auto tool = std::async(std::launch::async, [&] { return Fetch(capture.url()); });
    EXPECT_TRUE(Eventually([&] { return stalled->Waiting() == Indexes{0}; }));
    scope.Cancel();
    EXPECT_FALSE(tool.get().whole);
    EXPECT_TRUE(Eventually([&] { return store->Active() == 0; }));
    // The block never arrived, so it is not recorded, and the canceled read is not reported as the
    // capture's error.
    EXPECT_EQ(capture.Blocks(), Indexes{});
    EXPECT_EQ(ErrorText(capture.Err()), "(no error)");
}

TEST_F(StoreTest, ADownloadServesBlocksUntilItIsReleased) {
    constexpr std::int64_t kSize = 2 * kBlockSize + 9;
    const File file = Register(kSize);
    Indexes progress;
    Hold copy = Must(store->Download({}, file, Must(OpenFile::CreateExclusive(folder / "copy")),
                                     [&](std::int64_t written) { progress.push_back(written); }));
    EXPECT_TRUE(folder.Read("copy") == PatternBytes(kSize));
    // Progress is the running total of bytes, and its last step is the short block of 9.
    EXPECT_EQ(progress, (Indexes{kBlockSize, 2 * kBlockSize, kSize}));

    // Leave the copy as the only place that has the blocks.
    Must(store->Prefetch({}, Register(64 * kMiB), 0, 64 * kMiB));
    // A closed store fetches nothing more, so the bytes read below have to come from the copy.
    store->Close();
    Must(RemoveAll(folder / "blocks"));
    Reader reader = store->NewReader({}, file, kForeground);
    // Nine bytes before the end is where block 2 starts, so one read returns the whole last block.
    Must(reader.Seek(-9, Whence::End));
    EXPECT_EQ(Must(reader.Next()), PatternBytes(9, 2 * kBlockSize));
    EXPECT_TRUE(store->AllCached(file, {0, 1}));
    copy.Release();
    EXPECT_FALSE(store->AllCached(file, {0}));
}

// The copy of a full download that fails to read serves no more, and its blocks come from the source again.
TEST_F(StoreTest, ADownloadsCopyThatCannotBeReadGivesWayToTheSource) {
    constexpr std::int64_t kSize = 2 * kBlockSize + 9;
    const File file = Register(kSize);
    // Written to, but never read from.
    Hold copy = Must(store->Download({}, file, Must(OpenFile::Open(folder / "copy", O_WRONLY | O_CREAT))));
    // The store stays open in this test, because it has to go back to the source once the copy
    // fails.
    for (const std::int64_t index : {0, 1, 2}) {
        Must(Remove(BlockPath(file, index)));
    }
    // Leave the copy as the only place that claims the blocks.
    Must(store->Prefetch({}, Register(64 * kMiB), 0, 64 * kMiB));
    // The copy still counts as having its blocks, as no read of it has failed yet.
    ASSERT_TRUE(store->AllCached(file, {0, 1}));

    Reader reader = store->NewReader({}, file, kForeground);
    Must(reader.Seek(-9, Whence::End));
    EXPECT_EQ(Must(reader.Next()), PatternBytes(9, 2 * kBlockSize));
    // One failed read gives up the copy as a whole: block 0 was not tried, yet it no longer counts
    // as cached.
    EXPECT_FALSE(store->AllCached(file, {0}));
}

TEST_F(StoreTest, ADownloadReportsAFullDisk) {
    // Writes to /dev/full fail with ENOSPC, and that code has to reach the caller in the
    // download's error.
    const auto result = store->Download({}, Register(10), Must(OpenFile::Open("/dev/full", O_RDWR)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().SystemCode(), ENOSPC);
}

}  // namespace
}  // namespace tovrel::stream
