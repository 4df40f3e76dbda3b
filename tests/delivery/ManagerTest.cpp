/*
 * Drives a Manager with a scripted strategy over real HTTP on the loopback address and checks
 * which sessions still answer after each step. The caller numbers its requests with revisions, and
 * starting, replacing, committing, discarding and stopping are all judged by them. The strategy's
 * flags make a preparation hang or fail, and its counters show how many were begun and how many
 * presentations were closed. Other tests cover the checks in front of a presentation, the limits
 * on requests and connections, and the choice of a LAN address.
 */
#include "delivery/Manager.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <fmt/core.h>

#include "base/TaskGroup.h"
#include "support/Fetch.h"
#include "support/Flood.h"
#include "support/Run.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

/// Serves "<name> <path>" for every path; "/hold" waits until released.
class ScriptedStrategy final : public Strategy {
public:
    // Counts the call before anything else, so that a test can wait on prepared to know that a
    // preparation has begun; failed ones count too. The handler keeps the number and puts it first
    // in its answers, which shows which preparation a reply belongs to.
    Result<Presentation> Prepare(const Context& context, const Source& /*source*/, const Info& /*info*/) override {
        const int number = ++prepared;
        // Only a canceled context ends this wait, so a test that sets the flag has to cancel or
        // discard the preparation.
        if (holdPreparation) {
            context.Wait();
            return Fail(context.Err());
        }
        // The exchange clears the flag, so a single preparation fails and the next one works
        // again.
        if (failNext.exchange(false)) {
            return Fail("Preparation failed");
        }
        Presentation presentation{
            .entryPath = entry,
            .contentType = "text/plain",
            .mode = "scripted",
            .handler =
                [this, number](http::ResponseWriter& writer, const http::ServerRequest& request) {
                    if (request.path == "/hold") {
                        ++held;
                        // Also ends with the request's own context, so that an abandoned request
                        // does not keep its handler running.
                        while (!released && !request.context.Done()) {
                            std::ignore = request.context.Sleep(2ms);
                        }
                    }
                    writer.SendText(200, fmt::format("{} {} {}", number, request.path, request.query.size()));
                },
            .close = [this] { ++closed; },
        };
        // The close callback stays in place, which lets a test see that a refused presentation is
        // released all the same.
        if (noHandler) {
            presentation.handler = nullptr;
        }
        return presentation;
    }
    bool Supports(const Info& /*info*/) const override { return true; }

    // A plain string, unlike the flags below, so change it only while no preparation is running.
    std::string entry = "video.m3u8";
    // The flags and counters are atomic because handlers and preparations run on other threads
    // than the test.
    std::atomic<bool> holdPreparation = false;
    std::atomic<bool> failNext = false;
    std::atomic<bool> noHandler = false;
    std::atomic<bool> released = false;
    std::atomic<int> prepared = 0;
    std::atomic<int> held = 0;
    std::atomic<int> closed = 0;
};

class ManagerTest : public testing::Test {
protected:
    ManagerTest() {
        strategy = std::make_shared<ScriptedStrategy>();
        // The empty Info is enough because the scripted strategy supports everything. Port 0 lets
        // the system choose a free port.
        manager = std::make_unique<Manager>(
            Pipeline{.inspect = [](const Context&, const Source&) -> Result<Info> { return Info{}; },
                     .strategies = {strategy}},
            [](const Context&) { return http::Listener::Open("127.0.0.1", 0); });
    }

    SessionPointer Start(std::uint64_t revision, bool replace = false) {
        return Must(replace ? manager->Replace({}, revision, {}) : manager->Start({}, revision, {}));
    }

    // False for a refused connection as well as for any status but 200, so it does not tell a
    // closed listener from a rejected path.
    static bool Serves(const SessionPointer& session) {
        const auto answer = http::Client().Send({}, {"GET", Must(http::Url::Parse(session->url())), {}});
        return answer && answer->status() == 200;
    }

    /// The status of a request for `path`, sent as it stands.
    static std::string Status(const std::string& url, const std::string& method = "GET") {
        // By default curl resolves dot segments itself, which would hide the paths under test. The
        // body is thrown away and only the status code is printed.
        return Output({{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--path-as-is", "-X", method, url}});
    }

    // Declared before the manager and so destroyed after it: the handlers and close callbacks hold
    // a bare pointer to the strategy.
    std::shared_ptr<ScriptedStrategy> strategy;
    std::unique_ptr<Manager> manager;
};

TEST_F(ManagerTest, OrdersStartsAndStopsByRevision) {
    const auto first = Start(5);
    EXPECT_TRUE(Serves(first));
    // A revision equal to the current one counts as stale; the start is refused and the running
    // session goes on.
    EXPECT_TRUE(manager->Start({}, 5, {}).error().Is(ErrorKind::Canceled));
    EXPECT_TRUE(Serves(first));

    // Stopping with an older revision than the session's does nothing.
    manager->Stop(4);
    EXPECT_TRUE(Serves(first));
    manager->Stop(5);
    EXPECT_FALSE(Serves(first));
    // A stopped revision is used up, so the next start needs a higher one.
    EXPECT_TRUE(manager->Start({}, 5, {}).error().Is(ErrorKind::Canceled));

    const auto second = Start(6);
    EXPECT_TRUE(Serves(second));
    manager->Close();
    EXPECT_FALSE(Serves(second));
    // After Close even a newer revision is refused.
    EXPECT_TRUE(manager->Start({}, 7, {}).error().Is(ErrorKind::Canceled));
    // Two sessions ran and each was closed once; the refused starts left nothing to close.
    EXPECT_EQ(strategy->closed, 2);
}

TEST_F(ManagerTest, ServesTheOldSessionUntilItsReplacementIsCommitted) {
    const auto a = Start(5);
    const auto b = Start(6, true);
    EXPECT_TRUE(Serves(a));
    EXPECT_TRUE(Serves(b));
    manager->Commit(6);
    EXPECT_FALSE(Serves(a));
    EXPECT_TRUE(Serves(b));

    // A second replacement before the first is committed drops the first at once; the committed one stays.
    const auto c = Start(7, true);
    const auto d = Start(8, true);
    EXPECT_TRUE(Serves(b));
    EXPECT_FALSE(Serves(c));
    manager->Commit(7);  // stale: nothing happens
    EXPECT_TRUE(Serves(b));

    // A failed replacement is discarded and the old stream goes on.
    manager->Discard(8);
    EXPECT_TRUE(Serves(b));
    EXPECT_FALSE(Serves(d));

    // The replacement fails before it has a session, and discarding its revision must still leave
    // the committed one alone.
    strategy->failNext = true;
    EXPECT_FALSE(manager->Replace({}, 9, {}));
    manager->Discard(9);
    EXPECT_TRUE(Serves(b));
}

TEST_F(ManagerTest, DiscardCancelsAReplacementThatIsStillPreparing) {
    const auto a = Start(5);
    strategy->holdPreparation = true;
    TaskGroup tasks;
    std::optional<Result<SessionPointer>> replaced;
    tasks.Spawn([&] { replaced = manager->Replace({}, 6, {}); });
    // The first preparation was for the running session. The second count shows that Replace is
    // inside Prepare, so Discard meets it there and does not come too early.
    ASSERT_TRUE(Eventually([&] { return strategy->prepared == 2; }));
    manager->Discard(6);
    // The task writes the result without a lock, so it may be read only after this wait.
    tasks.Wait();
    EXPECT_TRUE(replaced->error().Is(ErrorKind::Canceled));
    EXPECT_TRUE(Serves(a));
}

TEST_F(ManagerTest, EndsTheSessionWithTheCallersContext) {
    CancelScope caller;
    const auto session = Must(manager->Start(caller.context(), 1, {}));
    EXPECT_TRUE(Serves(session));
    caller.Cancel();
    // The session may end a moment after Cancel returns, so the test waits for the close before it
    // asks again.
    EXPECT_TRUE(Eventually([&] { return strategy->closed == 1; }));
    EXPECT_FALSE(Serves(session));
}

TEST_F(ManagerTest, RefusesAnInvalidPresentationAndReleasesIt) {
    for (const std::string entry : {"../video.m3u8", "/video.m3u8", "a/./b", "a//b", "video?x", "a#b", "a\\b", ""}) {
        strategy->entry = entry;
        // Every refused round has still gone through Prepare, so the count gives the revisions 1,
        // 2, 3 and so on. A repeated revision would be canceled as stale instead of reaching the
        // check of the entry path.
        const auto started = manager->Start({}, strategy->prepared + 1, {});
        ASSERT_FALSE(started) << entry;
        EXPECT_EQ(started.error().text(), "Invalid external playback presentation");
    }
    strategy->entry = "video.m3u8";
    strategy->noHandler = true;
    EXPECT_FALSE(manager->Start({}, 100, {}));
    // Eight bad entry paths and one missing handler make nine presentations, all of them closed.
    EXPECT_EQ(strategy->closed, 9);
}

TEST_F(ManagerTest, GuardsThePresentation) {
    const auto session = Start(1);
    const std::string url = session->url();
    // The URL is the origin, a token and the entry path. The folder keeps its trailing slash; the
    // search from 7 skips the slashes in the scheme and finds the one that ends the origin.
    const std::string folder = url.substr(0, url.rfind('/') + 1);
    const std::string origin = folder.substr(0, folder.find('/', 7));

    const auto answer = Fetch(folder + "video.m3u8?x=1");
    EXPECT_EQ(answer.status, 200);
    // The handler sees the path without the token, and no query parameter although one was sent.
    EXPECT_EQ(answer.body, "1 /video.m3u8 0");
    EXPECT_EQ(answer.headers.Get("Cache-Control"), "private, no-store");
    EXPECT_EQ(answer.headers.Get("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(answer.headers.Get("X-Content-Type-Options"), "nosniff");

    const std::string wrongToken = origin + "/" + std::string(64, '0') + "/video.m3u8";
    // A wrong or missing token and a malformed path all get the same 404. The last path holds an
    // encoded backslash, so the check has to see through the encoding.
    for (const std::string& bad :
         {wrongToken, origin + "/", folder.substr(0, folder.size() - 1), folder + "../video.m3u8",
          folder + "a/../video.m3u8", folder + "a//video.m3u8", folder + "a%5Cb"}) {
        EXPECT_EQ(Status(bad), "404") << bad;
        EXPECT_EQ(Fetch(bad).headers.Get("Cache-Control"), "private, no-store");
    }
    EXPECT_EQ(Status(folder, "GET"), "200");  // the token and no entry reach the presentation, which knows "/"

    const auto posted = Fetch(url, {}, "POST");
    EXPECT_EQ(posted.status, 405);
    EXPECT_EQ(posted.headers.Get("Allow"), "GET, HEAD");
    EXPECT_EQ(posted.body, "");

    TaskGroup holders;
    for (int i = 0; i < 8; ++i) {
        holders.Spawn([&] { EXPECT_EQ(Fetch(folder + "hold").status, 200); });
    }
    // The ninth request has to come when all eight are inside the handler; sent earlier, it could
    // still find a free place.
    ASSERT_TRUE(Eventually([&] { return strategy->held == 8; }));
    const auto ninth = Fetch(url);
    EXPECT_EQ(ninth.status, 503);
    EXPECT_EQ(ninth.headers.Get("Retry-After"), "1");
    EXPECT_EQ(ninth.headers.Get("X-Content-Type-Options"), "nosniff");
    strategy->released = true;
    holders.Wait();
    EXPECT_EQ(Fetch(url).status, 200);
}

TEST_F(ManagerTest, ClosesAFloodOverItsBoundsAtAcceptWhileTheReceiverReadsOn) {
    constexpr std::ptrdiff_t kPerPeer = 16;
    constexpr std::ptrdiff_t kInAll = 64;
    const auto session = Start(5);
    const http::Url url = Must(http::Url::Parse(session->url()));
    const auto port = ParseNumber<std::uint16_t>(url.Port()).value_or(0);
    // Stays open throughout and takes one of the 64 places.
    const Descriptor receiver = ConnectFrom(port);
    ASSERT_TRUE(AskOnConnection(receiver, url.escapedPath, "1 /video.m3u8"));
    const auto threads = CountThreads();

    std::vector<Descriptor> flood;
    // Counts the flood's sockets that did connect and that the server has not closed.
    const auto open = [&] {
        return std::ranges::count_if(flood, [](const Descriptor& socket) { return socket && !ClosedByPeer(socket); });
    };
    // 48 connections from a single address, of which only 16 may stay.
    for (int client = 0; client < 3 * kPerPeer; ++client) {
        flood.push_back(ConnectFrom(port, "127.0.0.2"));
    }
    ASSERT_TRUE(Eventually([&] { return open() == kPerPeer; })) << open();
    // 256 connections over 32 addresses are 8 from each, below the limit for one peer, so here the
    // limit in all has to stop them. The receiver must get its answer after each one.
    for (int client = 0; client < 4 * kInAll; ++client) {
        flood.push_back(ConnectFrom(port, fmt::format("127.0.1.{}", client % 32)));
        EXPECT_TRUE(AskOnConnection(receiver, url.escapedPath, "1 /video.m3u8")) << client;
    }
    // 64 places less the receiver's leave 63 for the flood.
    ASSERT_TRUE(Eventually([&] { return open() == kInAll - 1; })) << open();
    EXPECT_LE(CountThreads(), threads + kInAll);
}

TEST(ListenLAN, ChoosesAnAddressOnTheDefaultRoutesInterface) {
    using platform::NetworkInterface;
    const NetworkInterface lo{.name = "lo", .index = 1, .up = true, .loopback = true, .addresses = {"127.0.0.1"}};
    const NetworkInterface bare{.name = "en5", .index = 5, .up = true};
    // The link-local address comes first, so taking an interface's first address would be wrong.
    const NetworkInterface wired{.name = "en0", .index = 2, .up = true, .addresses = {"169.254.3.4", "192.168.1.20"}};
    const NetworkInterface wireless{.name = "wlan0", .index = 3, .up = true, .addresses = {"10.0.0.7"}};
    // This copy and the tunnel keep the index 3, so a default route can point at an interface that
    // exists but cannot be used.
    NetworkInterface down = wireless;
    down.up = false;
    NetworkInterface tunnel = wireless;
    tunnel.pointToPoint = true;
    const NetworkInterface linkLocal{.name = "en1", .index = 4, .up = true, .addresses = {"169.254.9.9"}};
    // An index of 0 stands for no default route. The default interface wins over the order of the
    // list only if it has a usable address; otherwise the first usable interface is taken, and
    // with none there is no address at all.
    const struct {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        unsigned defaultInterface;
        std::optional<std::string> chosen;
    } cases[] = {
        {"link-local skipped on the default interface", {lo, bare, wireless, wired}, 2, "192.168.1.20"},
        {"the system's order without a default route", {lo, bare, wireless, wired}, 0, "10.0.0.7"},
        {"a default interface without an address", {wired, bare}, 5, "192.168.1.20"},
        {"down and point-to-point skipped", {down, tunnel, wired}, 3, "192.168.1.20"},
        {"nothing usable", {lo, bare, linkLocal, down}, 0, std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ChooseLANAddress(test.interfaces, test.defaultInterface), test.chosen) << test.what;
    }
}

TEST(ListenLAN, TakesTheDefaultRoutesNetwork) {
    // The address expected below exists only on a prepared test network, so this has to come
    // first.
    REQUIRE_LAN();
    auto listener = Must(ListenLAN({}));
    EXPECT_TRUE(listener.Authority().starts_with("192.168.77.2:")) << listener.Authority();
    EXPECT_GT(listener.port(), 0);
}

}  // namespace
}  // namespace tovrel::delivery
