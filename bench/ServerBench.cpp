/*
 * Compares downloads over SFTP, FTP and HTTP with those of a common client for each protocol. Each
 * benchmark puts a `Relay` that adds the delay before a local server, and both sides connect to
 * the relay's port, so they meet the same delay. Our side opens the remote file, registers it with
 * a new store and lets curl fetch it from the store's URL. Both sides are timed from the
 * connection on.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "base/Number.h"
#include "base/Path.h"
#include "bench/Bench.h"
#include "remote/Connect.h"
#include "remote/HTTPFile.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/Run.h"
#include "support/peers/FileServer.h"
#include "support/peers/Nginx.h"
#include "support/peers/Relay.h"

// A far server's file, from connecting to its last byte, read as a player reads it: through a store with a cold cache.
namespace tovrel::bench {

namespace {

constexpr Duration kRoundTrip = 40ms;
// A whole number of MiB, because the speed is worked out with an integer division by `kMiB`.
constexpr std::int64_t kFileSize = 128 * kMiB;
constexpr int kRuns = 3;
constexpr double kGoal = 0.8;
/// HTTP and FTP may instead be faster than this, whatever curl reaches.
constexpr double kEnoughMiBs = 100;

struct ServedFolder : TempFolder {
    ServedFolder() { Write("film.mkv", PatternBytes(kFileSize)); }
};

double MebibytesPerSecond(const std::function<void()>& download) {
    // A download of the 128 MiB in 1.6 s counts as 80 MiB/s.
    return Median(kRuns, [&] { return static_cast<double>(kFileSize / kMiB) / Seconds(download); });
}

Command Curl(const std::string& url) {
    // `--fail` turns an HTTP error status into a failed command; otherwise a short error page
    // would pass for a very fast download.
    return {{"curl", "--fail", "--silent", "--show-error", "--output", "/dev/null", url}};
}

void Play(const std::shared_ptr<remote::FS>& source, const std::string& folder) {
    // Each call has its own cache folder, so every run starts cold. It is declared before the
    // store, and so is removed after the store is gone.
    const TempFolder cache;
    // The limit of 1 GiB is eight times the film, so the store has room for all of it.
    const auto store = Must(stream::Store::New(cache.path(), kGiB));
    Must(store->Start());
    const remote::Entry entry{.path = path::Join(folder, "film.mkv"), .size = kFileSize};
    Output(Curl(store->URL(store->Register(source, entry))));
}

double ServerSpeed(const FileServer& server, const Relay& relay) {
    const TempFolder home;
    const remote::Config profile{.protocol = server.protocol(),
                                 .host = "127.0.0.1",
                                 .port = relay.port(),
                                 .user = server.user(),
                                 .password = "secret",
                                 .trust = server.Fingerprint()};
    // `Connect` is called inside the timed work, so the round trips of the handshake and login
    // count, as they do for the peer.
    return MebibytesPerSecond([&] { Play(Must(remote::Connect({}, home / "known", profile)), server.folder()); });
}

Command OpenSshDownload(const TempFolder& home, int port) {
    // `sftp` has no option for a password, but it runs this script and reads the answer from its
    // output. The script must be executable, and `home` must outlive the command.
    const std::string askPassword = home.Write("ask", "#!/bin/sh\necho secret\n");
    ::chmod(askPassword.c_str(), S_IRWXU);
    // This account entry, served by nss_wrapper, gives the current user a temporary home, so that
    // the keys and settings in the real one do not affect the run.
    const std::string account = fmt::format("me:x:{}:{}::{}:/bin/sh\n", ::getuid(), ::getgid(), home.path());
    return {{"sftp", "-q", "-F", "none", "-P", std::to_string(port), "-oStrictHostKeyChecking=no",
             "-oUserKnownHostsFile=/dev/null", "-oPreferredAuthentications=password", "tester@127.0.0.1:film.mkv",
             home / "copy"},
            {{"SSH_ASKPASS", askPassword},
             {"SSH_ASKPASS_REQUIRE", "force"},
             {"LD_PRELOAD", "libnss_wrapper.so"},
             {"NSS_WRAPPER_PASSWD", home.Write("passwd", account)},
             {"NSS_WRAPPER_GROUP", home.Write("group", "")}}};
}

}  // namespace

BENCHMARK(FarSftp) {
    const ServedFolder root;
    const TempFolder home;
    const FileServer server(FileServer::Kind::OpenSsh, root.path());
    const Relay relay(server.port(), kRoundTrip);
    const Command download = OpenSshDownload(home, relay.port());
    // The braces fix the order: our runs finish before the peer's begin, so the two never share
    // the relay at one time.
    Report({"SFTP, 40 ms away", "MiB/s", ServerSpeed(server, relay), "sftp",
            MebibytesPerSecond([&] { Output(download); }), AtLeast(kGoal)});
}

BENCHMARK(FarFtp) {
    const ServedFolder root;
    const FileServer server(FileServer::Kind::Vsftpd, root.path());
    // FTP sends files over separate data connections, whose ports are agreed on the control
    // connection, so the relay has to know the protocol.
    const Relay relay(server.port(), kRoundTrip, Relay::Protocol::Ftp);
    const Command download = Curl(fmt::format("ftp://127.0.0.1:{}/film.mkv", relay.port()));
    Report({"FTP, 40 ms away", "MiB/s", ServerSpeed(server, relay), "curl",
            MebibytesPerSecond([&] { Output(download); }), AtLeastOrAbove(kGoal, kEnoughMiBs)});
}

BENCHMARK(FarHttp) {
    const ServedFolder root;
    const Nginx nginx(root.path());
    const Relay relay(nginx.port(), kRoundTrip);
    const std::string url = fmt::format("http://127.0.0.1:{}/film.mkv", relay.port());
    // There is no login here, so the source is opened straight from its URL instead of through
    // `ServerSpeed`.
    const double ours = MebibytesPerSecond([&] { Play(Must(remote::OpenHTTP({}, {.source = url})), "/"); });
    Report({"HTTP, 40 ms away", "MiB/s", ours, "curl", MebibytesPerSecond([&] { Output(Curl(url)); }),
            AtLeastOrAbove(kGoal, kEnoughMiBs)});
}

}  // namespace tovrel::bench
