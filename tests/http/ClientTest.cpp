/*
 * Runs the HTTP client against a real nginx whose locations echo what arrives, so the tests
 * compare what was truly sent. They cover request lines and bodies, the reuse of connections,
 * certificates, broken and silent servers, and redirects. Each test gets its own server and root
 * folder, and some stop or freeze that server halfway.
 */
#include "http/Client.h"

#include <unistd.h>

#include <csignal>

#include "base/Number.h"
#include "base/TaskGroup.h"
#include "http/Redirect.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/Nginx.h"

namespace tovrel::http {
namespace {

// The echo joins method, URI, length, type and authorization with bars, so an absent header shows
// as an empty field. In nginx, $connection is the serial number of the connection.
constexpr char kLocations[] = R"(
    location = /connection { return 200 $connection; }
    location = /echo { return 200 "$request_method $request_uri|$content_length|$content_type|$http_authorization"; }
    location = /moved { return 302 /echo; }
    location = /kept { return 307 /echo; }
    location = /away { return 302 http://localhost:$server_port/echo; }
    location = /loop { return 302 /loop; }
)";
/// More than the socket buffers hold, so that the server is still sending when a test steps in.
constexpr std::size_t kLargeSize = kGiB;

class HttpClient : public testing::Test {
protected:
    Request Get(std::string_view path) const { return {.url = Must(Url::Parse(nginx.Url(path)))}; }
    static std::string Body(Result<Response> response) { return Must(Must(std::move(response)).ReadAll(kLargeSize)); }

    TempFolder root;
    Nginx nginx{root.path(), kLocations};
};

TEST_F(HttpClient, SendsWhatItIsGiven) {
    Client client;
    Request request = Get("/echo?a b");
    // User information in the URL must not turn into an Authorization header; the last field of
    // the echo stays empty.
    request.url.user = UserInfo{"never", "sent"};
    EXPECT_EQ(Body(client.Send({}, request)), "GET /echo?a%20b|||");

    request = Get("/echo");
    request.method = "POST";
    EXPECT_EQ(Body(client.Send({}, request)), "POST /echo|0||");
    request.body = "<a/>";
    request.headers.Set("Content-Type", "text/xml");
    EXPECT_EQ(Body(client.Send({}, request)), "POST /echo|4|text/xml|");

    // A line break inside a value would begin a header of its own, so the request is refused.
    request.headers.Set("X-Token", "a\r\nHost: b");
    EXPECT_EQ(ErrorText(client.Send({}, request)), "invalid character in a request header");
}

TEST_F(HttpClient, SharesOneKeptConnection) {
    // With one connection allowed, the eight tasks have to take turns on it, and each must read
    // the same serial number as the first request.
    Client client({.connectionsPerHost = 1});
    const std::string first = Body(client.Send({}, Get("/connection")));
    TaskGroup tasks;
    for (int task = 0; task < 8; ++task) {
        tasks.Spawn([&] { EXPECT_EQ(Body(client.Send({}, Get("/connection"))), first); });
    }
    tasks.Wait();

    // The kept connection is dead after the restart. The next request must still get its answer,
    // here a 404, which is a response and not an error.
    nginx.Stop();
    nginx.Start();
    EXPECT_EQ(Must(client.Send({}, Get("/missing"))).status(), 404);
}

TEST_F(HttpClient, VerifiesCertificates) {
    const std::string bytes = PatternBytes(3 * kMiB);
    root.Write("file", bytes);
    const Request request{.url = Must(Url::Parse(nginx.TlsUrl("/file")))};
    EXPECT_FALSE(Client().Send({}, request));
    EXPECT_TRUE(Body(Client({.certificateFile = nginx.Certificate()}).Send({}, request)) == bytes);
}

TEST_F(HttpClient, ReportsABodyThatIsCutShort) {
    // Extends an empty file to its full size without writing a gibibyte of data.
    ASSERT_EQ(::truncate(root.Write("large", "").c_str(), kLargeSize), 0);
    Response response = Must(Client().Send({}, Get("/large")));
    EXPECT_EQ(response.ContentLength(), kLargeSize);
    nginx.Stop();
    EXPECT_FALSE(response.ReadAll(kLargeSize));
}

TEST_F(HttpClient, GivesUpOnASilentServer) {
    ASSERT_EQ(::truncate(root.Write("large", "").c_str(), kLargeSize), 0);
    Client patient;
    // The client is a temporary that is gone after this statement, so the response must go on
    // working, stall limit included, without it.
    Response stalled = Must(Client({.stallLimit = 100ms}).Send({}, Get("/large")));
    Response closed = Must(patient.Send({}, Get("/large")));
    // A stopped process keeps its sockets open, so the client meets silence instead of a closed
    // connection.
    nginx.peer().Signal(SIGSTOP);

    EXPECT_EQ(ErrorText(stalled.ReadAll(kLargeSize)), "timed out waiting for data from the server");
    EXPECT_EQ(ErrorText(Client({.headerLimit = 100ms}).Send({}, Get("/echo"))),
              "timed out waiting for the server's answer");
    EXPECT_EQ(ErrorText(patient.Send(CancelScope({}, 100ms).context(), Get("/echo"))), "context deadline exceeded");

    TaskGroup tasks;
    tasks.Spawn([&] { EXPECT_EQ(ErrorText(closed.ReadAll(kLargeSize)), "context canceled"); });
    // Close must wake the read that is waiting in the other task; the server will not send
    // anything to end it.
    patient.Close();
}

TEST_F(HttpClient, FollowsRedirectsByTheRule) {
    Client client;
    // The callback ends a chain once three URLs lie behind it. A 302 turns the POST into a GET
    // without a body, a 307 keeps both, and a move to another host name drops the Authorization
    // header.
    const auto post = [&](std::string_view path) {
        const Request request{"POST", Get(path).url, {{"Authorization", "secret"}}, "body"};
        return FollowRedirects({}, client, request, [](Request&, const std::vector<Url>& via) -> Result<void> {
            return via.size() < 3 ? Result<void>() : Fail("too many");
        });
    };
    EXPECT_EQ(Body(post("/moved")), "GET /echo|||secret");
    EXPECT_EQ(Body(post("/kept")), "POST /echo|4||secret");
    EXPECT_EQ(Body(post("/away")), "GET /echo|||");
    EXPECT_EQ(ErrorText(post("/loop")), "too many");
}

}  // namespace
}  // namespace tovrel::http
