/*
 * Measures the block store on local files: its speed against nginx, its peak memory and the size
 * of its block folder. `StoredFile` sets up a running store for one file, and `Drain` downloads
 * from a URL and throws the bytes away. The store runs inside this process, so the process's own
 * memory figures include it. The speed benchmarks alternate between the store and nginx, while the
 * other two read one large sparse file once.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Text.h"
#include "bench/Bench.h"
#include "http/Url.h"
#include "remote/Local.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/PeakWatch.h"
#include "support/peers/Nginx.h"

namespace tovrel::bench {

namespace {

constexpr int kRuns = 5;

/// A local file behind a store with an empty cache.
class StoredFile {
public:
    static constexpr std::int64_t kLimit = 512 * kMiB;

    explicit StoredFile(const std::string& path) {
        Must(store_->Start());
        remote::Entry entry{.path = path, .size = Must(Stat(path)).size};
        url_ = store_->URL(store_->Register(std::make_shared<remote::Local>(), entry));
    }

    const std::string& url() const { return url_; }
    const std::string& folder() const { return cache_.path(); }

private:
    // Members are built in this order: the store needs the folder's path, and on the way out it
    // must be gone before the folder is.
    TempFolder cache_;
    std::unique_ptr<stream::Store> store_ = Must(stream::Store::New(cache_.path(), kLimit));
    std::string url_;
};

/// Downloads over a bare socket, because an HTTP library would be slower than either server.
void Drain(const std::string& text, std::int64_t size) {
    const http::Url url = Must(http::Url::Parse(text));
    const sockaddr_in address{.sin_family = AF_INET,
                              .sin_port = htons(ParseNumber<std::uint16_t>(url.Port()).value()),
                              .sin_addr = {htonl(INADDR_LOOPBACK)}};
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Abort("cannot connect to " + url.host);
    }
    OpenFile connection(std::move(socket), url.host);
    // With HTTP/1.0 and no keep-alive, the server closes the connection after its answer, so the
    // loop below can read until a count of 0 and need not parse any headers.
    Must(connection.Write(fmt::format("GET {} HTTP/1.0\r\n\r\n", url.escapedPath)));

    // One buffer is used again for each read, so the client adds only 1 MiB to the peak that
    // `StoreFootprint` measures, whatever the file's size.
    std::string buffer(kMiB, '\0');
    std::int64_t received = 0;
    while (const std::size_t count = Must(connection.Read(buffer))) {
        received += static_cast<std::int64_t>(count);
    }
    // The count includes the status line and headers, so a whole answer is longer than `size`.
    // Even an equal count means that part of the body is missing.
    if (received <= size) {
        Abort("the answer was cut short");
    }
}

double MebibytesPerSecond(const std::string& url, std::int64_t size, int downloads) {
    const double seconds = Seconds([&] {
        for (int download = 0; download < downloads; ++download) {
            Drain(url, size);
        }
    });
    // Sizes are whole MiB, so the integer division loses nothing: 10 downloads of 48 MiB in 0.5 s
    // give 960 MiB/s.
    return static_cast<double>(size / kMiB * downloads) / seconds;
}

/// Takes turns between the two, so that both meet the same load on the machine.
void Compare(const std::string& what, Goal goal, const std::function<double()>& store,
             const std::function<double()>& nginx) {
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(store());
        theirs.push_back(nginx());
    }
    // Compares the two medians, not the ratios of the single rounds. With 5 rounds, each median is
    // the third value in order.
    Report({what, "MiB/s", Percentile(ours, 0.5), "nginx", Percentile(theirs, 0.5), goal});
}

/// Forgets what earlier benchmarks used.
void ResetPeakMemory() {
    ::malloc_trim(0);
    // Writing 5 makes Linux lower the recorded peak to what is resident now. The heap is trimmed
    // first, so that freed memory does not count in that new start.
    Must(Must(OpenFile::Open("/proc/self/clear_refs", O_WRONLY)).Write("5"));
}

double PeakMebibytes() {
    const std::string status = Must(ReadFile("/proc/self/status"));
    const std::string_view kibibytes = Fields(Cut(status, "VmHWM:").value().second).at(0);
    // The kernel gives the peak in units of 1024 bytes, so 163840 becomes 160 MiB.
    return ParseNumber<double>(kibibytes).value() / kKiB;
}

}  // namespace

BENCHMARK(StoreFromMemory) {
    constexpr std::int64_t kSize = 48 * kMiB;
    constexpr int kDownloads = 10;
    const TempFolder folder;
    const StoredFile file(folder.Write("film", PatternBytes(kSize)));
    const Nginx nginx(folder.path(), "sendfile on;");
    // This untimed download fills the store, so that the timed ones find its blocks already there.
    Drain(file.url(), kSize);
    Compare(
        "Block store: blocks in memory", AtLeast(0.8),
        [&] { return MebibytesPerSecond(file.url(), kSize, kDownloads); },
        [&] { return MebibytesPerSecond(nginx.Url("/film"), kSize, kDownloads); });
}

BENCHMARK(StoreCold) {
    constexpr std::int64_t kSize = 256 * kMiB;
    const TempFolder folder;
    const std::string path = folder.Write("film", PatternBytes(kSize));
    const Nginx nginx(folder.path(), "sendfile on;");
    Compare(
        "Block store: a local file, cold cache", AtLeast(0.2),
        [&] { return MebibytesPerSecond(StoredFile(path).url(), kSize, 1); },
        [&] { return MebibytesPerSecond(nginx.Url("/film"), kSize, 1); });
}

BENCHMARK(StoreFootprint) {
    constexpr std::int64_t kSize = 2 * kGiB;
    const TempFolder folder;
    // One byte written at the last offset gives the file its full length. The rest is a hole,
    // which file systems that support holes do not store.
    Must(Must(OpenFile::CreateExclusive(folder / "film")).WriteAt("x", kSize - 1));
    // Has to come after the file is prepared and before the store is built, so that the peak
    // covers the store's start and the download.
    ResetPeakMemory();
    Drain(StoredFile(folder / "film").url(), kSize);
    Report({.what = "Block store: peak memory while streaming 2 GiB",
            .unit = "MiB",
            .figure = PeakMebibytes(),
            .goal = AtMost(160)});
}

BENCHMARK(StoreFolderSize) {
    constexpr std::int64_t kSize = 3 * StoredFile::kLimit;
    const TempFolder folder;
    Must(Must(OpenFile::CreateExclusive(folder / "film")).WriteAt("x", kSize - 1));
    const StoredFile file(folder / "film");
    // The watch starts before the download and stops after it, so it sees the folder while it
    // grows and not just at its final size.
    PeakWatch size(PeakWatch::FolderBytes(file.folder()));
    Drain(file.url(), kSize);
    // The limit stands in the peer's place, so the ratio is the overshoot: 1.25 allows 640 MiB for
    // a limit of 512 MiB, while 1536 MiB are read.
    Report({"Block store: largest block folder while three times its limit is read", "MiB",
            static_cast<double>(size.Stop()) / kMiB, "the limit", static_cast<double>(StoredFile::kLimit) / kMiB,
            AtMost(1.25)});
}

}  // namespace tovrel::bench
