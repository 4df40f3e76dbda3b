#include <future>

#include <fmt/core.h>

#include "base/Path.h"
#include "http/Client.h"
#include "remote/sftp/SftpSource.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/FileServer.h"
#include "support/peers/Relay.h"

namespace tovrel::stream {
namespace {

using Kind = FileServer::Kind;

constexpr std::int64_t kFilmSize = 24 * kMiB;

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

class StalledServer : public testing::Test {
protected:
    StalledServer() { Must(store->Start()); }

    TempFolder home;
    TempFolder root;
    const std::string film = PatternBytes(kFilmSize);
    const std::string written = root.Write("film.mkv", film);
    FileServer server{Kind::OpenSsh, root.path()};
    Relay relay{server.port()};
    std::unique_ptr<Store> store = Must(Store::New(home / "blocks", kGiB));
};

TEST_F(StalledServer, SftpGivesUpOnALinkThatGoesSilentAndReconnects) {
    const remote::Config config{.protocol = "sftp",
                                .host = "127.0.0.1",
                                .port = relay.port(),
                                .user = server.user(),
                                .password = "secret",
                                .trust = server.Fingerprint()};
    const auto source = Must(remote::SftpSource::Open({}, home / "known", config, 1s));
    const auto entries = Must(source->List({}, server.folder()));
    ASSERT_EQ(entries.size(), 1U);
    const std::string url = store->URL(store->Register(source, entries[0]));

    EXPECT_EQ(Get(url, 0, kMiB).body, film.substr(0, kMiB));
    relay.SetHeld(true);
    // The player's request and a seek that follows it, each on its own connection to the store. Each of the
    // scheduler's three attempts at a block is one use of a connection, however many others wait for it meanwhile.
    std::vector<std::future<Answer>> stalled;
    for (const std::int64_t from : {12 * kMiB, 4 * kMiB}) {
        stalled.push_back(std::async(std::launch::async, [&, from] { return Get(url, from, 4 * kMiB, 8s); }));
    }
    for (auto& answer : stalled) {
        const Answer cut = answer.get();
        ASSERT_TRUE(cut.failure);
        EXPECT_TRUE(cut.failure->Is(ErrorKind::UnexpectedEnd)) << cut.failure->text();
        EXPECT_LT(cut.body.size(), 4 * kMiB);
    }
    relay.SetHeld(false);
    EXPECT_EQ(Get(url, 20 * kMiB, kMiB).body, film.substr(20 * kMiB, kMiB));
}

}  // namespace
}  // namespace tovrel::stream
