// What another user of this computer gets from the loopback server. The sandbox maps one user only, so these tests
// skip there; run as root outside it they make the other user themselves, and otherwise ask sudo for one.

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include "http/Url.h"
#include "stream/GatedSource.h"
#include "stream/Store.h"
#include "support/Fetch.h"
#include "support/Run.h"
#include "support/Test.h"

namespace tovrel::stream {
namespace {

constexpr uid_t kNobody = 65534;

enum Outcome { kAnswered = 10, kRefused = 11, kNotNobody = 12 };

bool SudoMakesNobody() {
    const auto ignore = [](std::string_view) -> Result<void> { return {}; };
    return RunCommand({}, {{"sudo", "-n", "-u", "nobody", "true"}}, ignore, ignore).has_value();
}

/// The same through sudo and curl, which says "000" when no answer came.
int AskAsNobodyBySudo(const std::string& url) {
    std::string status;
    const auto keep = [&](std::string_view bytes) -> Result<void> {
        status.append(bytes);
        return {};
    };
    std::ignore = RunCommand({},
                             {{"sudo", "-n", "-u", "nobody", "curl", "-s", "-o", "/dev/null", "-m", "30", "--noproxy",
                               "*", "-w", "%{http_code}", url}},
                             keep, [](std::string_view) -> Result<void> { return {}; });
    return status == "000" ? kRefused : kAnswered;
}

/// Connects, sends the request and reads until the server closes, as `nobody`, in a child that calls only the system.
int AskAsNobody(std::uint16_t port, const std::string& request) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::getuid() != kNobody) {
            ::_exit(kNotNobody);
        }
        const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(kRefused);
        }
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
        char byte = 0;
        ::_exit(::recv(socket, &byte, 1, 0) > 0 ? kAnswered : kRefused);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Stranger : public testing::Test {
protected:
    void SetUp() override {
        root = ::geteuid() == 0;
        if (!root && !SudoMakesNobody()) {
            GTEST_SKIP() << "neither root nor sudo can make another user here; scripts/test runs this outside the "
                            "sandbox, where they can";
        }
        store = Must(Store::New(folder / "blocks", kGiB));
        Must(store->Start());
    }

    int Ask(const std::string& url) const {
        const http::Url parsed = Must(http::Url::Parse(url));
        const auto port = ParseNumber<std::uint16_t>(parsed.Port());
        return root ? AskAsNobody(port.value_or(0),
                                  fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n",
                                              parsed.escapedPath, parsed.host))
                    : AskAsNobodyBySudo(url);
    }

    bool root = false;
    TempFolder folder;
    std::unique_ptr<Store> store;
};

TEST_F(Stranger, GetsNothingFromTheLoopbackServerWithTheRightToken) {
    const File file =
        store->Register(std::make_shared<GatedSource>(GatedSource::Gate::Open), {.path = "/f", .size = 10});
    const std::string url = store->URL(file);

    EXPECT_EQ(Ask(url), kRefused);
    const Fetched mine = Fetch(url);
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body.size(), 10U);
}

}  // namespace
}  // namespace tovrel::stream
