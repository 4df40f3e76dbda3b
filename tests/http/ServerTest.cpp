/*
 * Runs the HTTP server on a loopback port and checks its answers from the outside, partly with a
 * normal client and partly with raw sockets that send malformed, unfinished or joined requests.
 * Later tests put it under pressure: handlers stuck in a write, a flood of connections, and no
 * memory for another thread. After nearly every kind of trouble a fresh or waiting client must
 * still be served, and the descriptors kept by a test decide how long its connections stay open.
 */
#include "http/Server.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <gmock/gmock.h>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Text.h"
#include "http/Content.h"
#include "support/Fetch.h"
#include "support/Flood.h"
#include "support/Test.h"

namespace tovrel::http {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

constexpr auto kModified = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr auto kEarlier = "Sun, 06 Nov 1994 08:49:36 GMT";

void ServeDigits(ResponseWriter& writer, const ServerRequest& request) {
    writer.headers().Set("Content-Type", "text/digits");
    // The time is in nanoseconds and lies half a second past kModified. HTTP dates have whole
    // seconds, so the fraction must be dropped before comparing; otherwise the content would look
    // newer than its own Last-Modified.
    ServeBytes(writer, request, "0123456789", 784'111'777'500'000'000);
}

std::uint16_t PortOf(const Server& server) {
    return ParseNumber<std::uint16_t>(Must(Url::Parse(server.origin())).Port()).value_or(0);
}

Descriptor Connect(const Server& server, const std::string& source = "127.0.0.1") {
    return ConnectFrom(PortOf(server), source);
}

// Sends without waiting for an answer. MSG_NOSIGNAL matters when the server has already hung up,
// as the write would otherwise end the test with SIGPIPE.
Descriptor SendRaw(const Server& server, std::string_view bytes) {
    Descriptor socket = Connect(server);
    ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return socket;
}

bool ReadDigits(const Descriptor& socket) {
    return AskOnConnection(socket, "/", "0123456789");
}

// Collects everything until the server ends the connection, by an orderly close (0) or a reset
// (-1). A server that keeps it open makes the wait fail when the patience runs out, so callers
// need a request after which the server closes.
std::string ReadUntilClosed(const Descriptor& socket) {
    const CancelScope patience({}, kPatience);
    std::string received;
    char buffer[4096];
    while (true) {
        Must(Poll(patience.context(), socket.get(), POLLIN));
        const auto count = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            return received;
        }
        received.append(buffer, count);
    }
}

TEST(Server, AnswersRangesAndConditions) {
    const Server server(Must(Listener::Open()), ServeDigits);
    // A suffix of 50 on ten bytes gives all of them, still as a 206, and an end too large for 64
    // bits is cut to the last byte. Ranges outside the content are dropped while another one fits;
    // if none does, the answer is 416. Two ranges of 9 bytes add up to 18, more than the content,
    // so the whole is sent with 200.
    const struct {
        Headers headers;
        int status;
        std::string body;
        std::string contentRange;
    } cases[] = {
        {{}, 200, "0123456789"},
        {{{"Range", "bytes=2-4"}}, 206, "234", "bytes 2-4/10"},
        {{{"Range", "bytes=7-"}}, 206, "789", "bytes 7-9/10"},
        {{{"Range", "bytes=-2"}}, 206, "89", "bytes 8-9/10"},
        {{{"Range", "bytes=-50"}}, 206, "0123456789", "bytes 0-9/10"},
        {{{"Range", "bytes=8-99999999999999999999"}}, 206, "89", "bytes 8-9/10"},
        {{{"Range", "bytes=20-30, 1-1"}}, 206, "1", "bytes 1-1/10"},
        {{{"Range", "bytes=0-8,0-8"}}, 200, "0123456789"},
        {{{"Range", "bytes=10-"}}, 416, "", "bytes */10"},
        {{{"Range", "bytes=5-2"}}, 416, "", "bytes */10"},
        {{{"Range", "bytes=--2"}}, 416, "", "bytes */10"},
        {{{"Range", "bytes=2-4"}, {"If-Range", kModified}}, 206, "234", "bytes 2-4/10"},
        {{{"Range", "bytes=2-4"}, {"If-Range", kEarlier}}, 200, "0123456789"},
        {{{"If-Modified-Since", kModified}}, 304},
        {{{"If-Modified-Since", kEarlier}}, 200, "0123456789"},
        {{{"If-Unmodified-Since", kEarlier}}, 412},
        {{{"If-Match", "\"tag\""}}, 412},
    };
    for (const auto& expected : cases) {
        // The distance from the start of the array is the row's index, which names the failing
        // case.
        SCOPED_TRACE(&expected - cases);
        const Fetched answer = Fetch(server.origin(), expected.headers);
        EXPECT_EQ(answer.status, expected.status);
        EXPECT_EQ(answer.body, expected.body);
        EXPECT_EQ(answer.headers.Get("Content-Range"), expected.contentRange);
        EXPECT_EQ(answer.headers.Get("Last-Modified"), kModified);
        EXPECT_TRUE(answer.whole);
    }
}

TEST(Server, AnswersSeveralRangesInParts) {
    const Server server(Must(Listener::Open()), ServeDigits);
    const Fetched answer = Fetch(server.origin(), {{"Range", "bytes=0-1,-3"}});
    const std::string type = answer.headers.Get("Content-Type");
    EXPECT_TRUE(answer.whole);
    // The server chooses the boundary, so it is cut out of the Content-Type and replaced by "B" to
    // get a fixed text. The suffix "-3" of ten bytes becomes 7-9.
    EXPECT_EQ(ReplaceAll(answer.body, TrimPrefix(type, "multipart/byteranges; boundary="), "B"),
              "\r\n--B\r\nContent-Type: text/digits\r\nContent-Range: bytes 0-1/10\r\n\r\n01"
              "\r\n--B\r\nContent-Type: text/digits\r\nContent-Range: bytes 7-9/10\r\n\r\n789\r\n--B--\r\n");
}

TEST(Server, AnswersPipelinedRequestsAndSendsNoBodyForHead) {
    const Server server(Must(Listener::Open()), [](ResponseWriter& writer, const ServerRequest& request) {
        writer.Send(200, "<" + request.path + request.QueryValue("q") + request.body + ">");
    });
    // All three requests go out in one write and must be answered in order. The last one is
    // HTTP/1.0, after which the server closes and the reading ends.
    const std::string answers = ReadUntilClosed(SendRaw(server,
                                                        "HEAD /head HTTP/1.1\r\n\r\n"
                                                        "POST /a%20b?q=1 HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi"
                                                        "GET http://host/last HTTP/1.0\r\n\r\n"));
    // The HEAD answer announces the 7 bytes of "</head>" but sends none, so the next status line
    // follows its blank line at once.
    EXPECT_THAT(answers, HasSubstr("Content-Length: 7\r\n\r\nHTTP/1.1 200"));
    EXPECT_THAT(answers, HasSubstr("</a b1hi>"));
    EXPECT_THAT(answers, testing::EndsWith("</last>"));
}

TEST(Server, RefusesMalformedRequestsAndGoesOn) {
    const Server server(Must(Listener::Open()), ServeDigits, {.headerBytes = 1024});
    // A negative length is malformed, a huge one is well-formed but too large, and the long header
    // exceeds the 1024 bytes allowed above.
    const std::pair<std::string, std::string> cases[] = {
        {"\x01\x02 nonsense\r\n\r\n", "400"},
        {"GET /%zz HTTP/1.1\r\n\r\n", "400"},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
        {"GET / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", "413"},
        {"GET / HTTP/1.1\r\nLong: " + std::string(100'000, 'x') + "\r\n\r\n", "431"},
    };
    for (const auto& [request, status] : cases) {
        EXPECT_THAT(ReadUntilClosed(SendRaw(server, request)), StartsWith("HTTP/1.1 " + status));
        EXPECT_EQ(Fetch(server.origin()).body, "0123456789");
    }
}

TEST(Server, DropsSilentClients) {
    const Server impatient(Must(Listener::Open()), ServeDigits, {.requestLimit = 20ms});
    // A request that stays unfinished gets no answer at all, just a closed connection. The idle
    // limit below counts after a complete answer, so there the digits arrive first.
    EXPECT_EQ(ReadUntilClosed(SendRaw(impatient, "GET / HT")), "");
    const Server idle(Must(Listener::Open()), ServeDigits, {.idleLimit = 20ms});
    EXPECT_THAT(ReadUntilClosed(SendRaw(idle, "GET / HTTP/1.1\r\n\r\n")), HasSubstr("0123456789"));
}

TEST(Server, CloseEndsAnyNumberOfAnswersThatNobodyReads) {
    constexpr int kClients = 40;
    std::atomic<int> writing = 0;
    Server server(Must(Listener::Open()), [&](ResponseWriter& writer, const ServerRequest&) {
        const std::string chunk(64 * kKiB, 'x');
        ++writing;
        // Nobody reads, so the socket buffers fill up and Write blocks long before 100 GiB. The
        // loop can only end when Close makes Write fail.
        for (auto written = writer.Begin(200, 100 * kGiB); written;) {
            written = writer.Write(chunk);
        }
        --writing;
    });
    // Keeps the clients' sockets open; if they closed, the writes would fail by themselves and
    // prove nothing about Close.
    std::vector<Descriptor> paused;
    for (int client = 0; client < kClients; ++client) {
        paused.push_back(SendRaw(server, "GET / HTTP/1.1\r\n\r\n"));
    }
    ASSERT_TRUE(Eventually([&] { return writing == kClients; }));
    server.Close();
    // Checked without waiting: by the time Close returns, each handler must have left its loop.
    EXPECT_EQ(writing, 0);
    EXPECT_FALSE(Client().Send({}, {.url = Must(Url::Parse(server.origin()))}));
}

TEST(Server, ClosesAFloodOverItsBoundsAtAcceptWhileThePlayerReadsOn) {
    constexpr std::size_t kBound = 8;
    constexpr std::size_t kPerPeer = 3;
    constexpr int kFlood = 300;
    // The hour-long request limit keeps silent connections from timing out, so whatever gets
    // closed is closed because of the bounds.
    const Server server(Must(Listener::Open()), ServeDigits,
                        {.requestLimit = 1h, .connections = kBound, .connectionsPerPeer = kPerPeer});
    const Descriptor player = Connect(server);
    ASSERT_TRUE(ReadDigits(player));
    const auto threads = CountThreads();
    const auto descriptors = CountDescriptors();

    // From one address at first, then from many.
    std::vector<Descriptor> flood;
    for (int client = 0; client < kFlood; ++client) {
        const std::string source = fmt::format("127.0.0.{}", client < kFlood / 2 ? 2 : 3 + client % 50);
        flood.push_back(Connect(server, source));
        EXPECT_TRUE(ReadDigits(player)) << client;
    }
    const auto open = [&] {
        return std::ranges::count_if(flood, [](const Descriptor& socket) { return !ClosedByPeer(socket); });
    };
    // The player holds one of the 8 places, which leaves 7 for the flood: 3 for the first address
    // and 4 for the later ones.
    ASSERT_TRUE(Eventually([&] { return open() == kBound - 1; })) << open();
    // An idle connection holds one thread, its socket and the thread's wake-up pipe.
    EXPECT_LE(CountThreads(), threads + static_cast<std::ptrdiff_t>(kBound));
    // The flood's own ends are in this process too, so they count along with three descriptors for
    // each connection served.
    EXPECT_LE(CountDescriptors(), descriptors + kFlood + 3 * static_cast<std::ptrdiff_t>(kBound));
    EXPECT_TRUE(ReadDigits(player));

    // A connection that ends gives its room back.
    flood.clear();
    // The server notices the closed sockets a little later, so the attempt is repeated until a
    // place is free.
    ASSERT_TRUE(Eventually([&] {
        const Descriptor next = Connect(server, "127.0.0.2");
        return ReadDigits(next);
    }));
}

TEST(Server, ClosesAConnectionForWhichNoThreadCanBeMadeAndGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
    const Server server(Must(Listener::Open()), ServeDigits);

    // With no room for another thread's stack. No thread has ended yet, so none left a stack to use again.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
    const std::string status = Must(ReadFile("/proc/self/statm"));
    const auto pages = ParseNumber<std::uint64_t>(Split(status, " ")[0]);
    ASSERT_TRUE(pages);
    rlimit tight = saved;
    // The first field of statm is the current address space in pages. 2 MiB on top is less than
    // the usual thread stack, so the server cannot start a thread for the connection.
    tight.rlim_cur = *pages * ::sysconf(_SC_PAGESIZE) + 2 * kMiB;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    const Descriptor refused = Connect(server);
    const bool closed = Eventually([&] { return ClosedByPeer(refused); });
    // The limit is lifted before the outcome is checked, so a failed wait does not leave the rest
    // of the process short of memory.
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &saved), 0);

    EXPECT_TRUE(closed);
    EXPECT_TRUE(ReadDigits(Connect(server)));
#endif
}

}  // namespace
}  // namespace tovrel::http
