#include <csignal>
#include <future>
#include <ostream>

#include <fmt/core.h>

#include "base/Path.h"
#include "http/Client.h"
#include "remote/HTTPFile.h"
#include "remote/ftp/FtpSource.h"
#include "remote/sftp/SftpSource.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/FileServer.h"
#include "support/peers/Nginx.h"
#include "support/peers/Relay.h"

namespace tovrel::stream {
namespace {

using Kind = FileServer::Kind;

constexpr std::int64_t kFilmSize = 24 * kMiB;
/// Each use of a connection, and each read of an HTTP answer, may wait this long.
constexpr Duration kLimit = 1s;

struct Answer {
    int status = 0;
    std::string body;
    std::optional<Error> failure;
};

/// Reads a range of the store's answer as the player would, giving up at `deadline`.
Answer Get(const std::string& url, std::int64_t from, std::int64_t length, Duration deadline = 120s) {
    const CancelScope patience({}, deadline);
    Answer answer;
    auto response = http::Client().Send(
        patience.context(),
        {"GET", Must(http::Url::Parse(url)), {{"Range", fmt::format("bytes={}-{}", from, from + length - 1)}}});
    if (!response) {
        answer.failure = response.error();
        return answer;
    }
    answer.status = response->status();
    std::string buffer(1 << 16, '\0');
    while (true) {
        const auto count = response->Read(buffer);
        if (!count || *count == 0) {
            if (!count) {
                answer.failure = count.error();
            }
            return answer;
        }
        answer.body.append(buffer, 0, *count);
    }
}

enum class Server { Sftp, Ftp, Http };
enum class Stall {
    /// The link stays up and carries nothing.
    Link,
    /// SIGSTOP of the server's processes.
    Server,
};

struct Case {
    const char* name;
    Server server;
    Stall stall;
    /// How long the player's request may be held: one attempt's use for each of the scheduler's three attempts at a
    /// block, where the source says that the server stopped answering; three passes of those where it takes the
    /// stall for a reason to wait once more.
    int uses;
};

void PrintTo(const Case& value, std::ostream* stream) {
    *stream << value.name;
}

class StalledServer : public testing::TestWithParam<Case> {
protected:
    StalledServer() { Must(store->Start()); }

    std::shared_ptr<remote::FS> Open() {
        if (GetParam().server == Server::Http) {
            auto options = remote::SourceClientOptions();
            options.headerLimit = options.stallLimit = kLimit;
            return Must(
                remote::OpenHTTP({}, {.source = fmt::format("http://127.0.0.1:{}/film.mkv", relay.port())}, options));
        }
        const remote::Config config{.protocol = files->protocol(),
                                    .host = "127.0.0.1",
                                    .port = relay.port(),
                                    .user = files->user(),
                                    .password = "secret",
                                    .trust = files->Fingerprint()};
        return GetParam().server == Server::Sftp ? Must(remote::SftpSource::Open({}, home / "known", config, kLimit))
                                                 : Must(remote::FtpSource::Open({}, config, kLimit));
    }

    void SetStalled(bool stalled) {
        if (GetParam().stall == Stall::Link) {
            relay.SetHeld(stalled);
        } else if (files) {
            files->Signal(stalled ? SIGSTOP : SIGCONT);
        } else {
            nginx->peer().Signal(stalled ? SIGSTOP : SIGCONT);
        }
    }

    TempFolder home;
    TempFolder root;
    const std::string film = PatternBytes(kFilmSize);
    const std::string written = root.Write("film.mkv", film);
    std::optional<FileServer> files =
        GetParam().server == Server::Http
            ? std::nullopt
            : std::optional<FileServer>(
                  std::in_place, GetParam().server == Server::Sftp ? Kind::OpenSsh : Kind::Pyftpdlib, root.path());
    std::optional<Nginx> nginx =
        GetParam().server == Server::Http ? std::optional<Nginx>(std::in_place, root.path()) : std::nullopt;
    Relay relay{files ? files->port() : nginx->port()};
    std::unique_ptr<Store> store = Must(Store::New(home / "blocks", kGiB));
};

TEST_P(StalledServer, CutsTheAnswerInTimeAndServesAgainOnceTheServerIsBack) {
    const auto source = Open();
    const auto entries = Must(source->List({}, files ? files->folder() : "/"));
    ASSERT_EQ(entries.size(), 1U);
    const std::string url = store->URL(store->Register(source, entries[0]));

    EXPECT_EQ(Get(url, 0, kMiB).body, film.substr(0, kMiB));
    SetStalled(true);
    // The player's request and a seek that follows it, each on its own connection to the store, and each held no
    // longer than its uses allow, however many other readers wait for the same connection meanwhile.
    const Duration patience = GetParam().uses * kLimit + 5s;
    std::vector<std::future<Answer>> stalled;
    for (const std::int64_t from : {12 * kMiB, 4 * kMiB}) {
        stalled.push_back(std::async(std::launch::async, [&, from] { return Get(url, from, 4 * kMiB, patience); }));
    }
    for (auto& answer : stalled) {
        const Answer cut = answer.get();
        ASSERT_TRUE(cut.failure);
        // Cut, never ended as if the file ended there.
        EXPECT_TRUE(cut.failure->Is(ErrorKind::UnexpectedEnd)) << cut.failure->text();
        EXPECT_LT(cut.body.size(), 4 * kMiB);
    }
    SetStalled(false);
    EXPECT_EQ(Get(url, 20 * kMiB, kMiB).body, film.substr(20 * kMiB, kMiB));
}

INSTANTIATE_TEST_SUITE_P(, StalledServer,
                         testing::Values(Case{"SftpLink", Server::Sftp, Stall::Link, 3},
                                         Case{"SftpServer", Server::Sftp, Stall::Server, 3},
                                         Case{"FtpServer", Server::Ftp, Stall::Server, 9},
                                         Case{"HttpLink", Server::Http, Stall::Link, 3},
                                         Case{"HttpServer", Server::Http, Stall::Server, 3}),
                         [](const testing::TestParamInfo<Case>& test) { return test.param.name; });

}  // namespace
}  // namespace tovrel::stream
