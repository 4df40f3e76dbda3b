#include "remote/HTTPFile.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "RangeChecks.h"
#include "base/FileSystem.h"
#include "support/Run.h"
#include "support/peers/Nginx.h"
#include "support/peers/Peer.h"
#include "support/peers/Relay.h"

namespace tovrel::remote {
namespace {

constexpr char kUnreadable[] = "Could not read the HTTP video; check the connection, URL, and HTTPS certificate";

constexpr char kLocations[] = R"(
    location = /home { return 302 /auth/a.mkv; }
    location = /away { return 302 http://localhost:$server_port/auth/a.mkv; }
    location = /loop { return 302 /loop; }
    location = /windows { try_files /a.mkv =404; add_header Content-Disposition 'inline; filename="C:\x\clip.mkv"'; }
    location = /encoded { try_files /a.mkv =404; add_header Content-Disposition "inline; filename*=UTF-8''%C3%A9.mp3"; }
    location = /lying { add_header Content-Range "bytes 0-0/*"; return 206 x; }
    location = /unguarded { add_header Content-Range "bytes 0-0/1"; default_type video/mp4; return 206 x; }
    location /compressed/ { gzip_static always; }
    location /labelled/ { add_header Content-Encoding gzip; }
    location = /retagged { add_header Content-Range "bytes 0-0/1"; add_header ETag '"$request_id"'; return 206 x; }
)";

class HTTPFileTest : public testing::Test {
protected:
    auto Open(std::string_view path) { return OpenHTTP({}, {.source = nginx.Url(path)}); }

    TempFolder root;
    const std::string file = root.Write("a.mkv", PatternBytes(kPatternSize));
    Nginx nginx{root.path(), kLocations};
};

TEST_F(HTTPFileTest, ReadsExactRangesOverTlsAndAfterARestart) {
    auto options = SourceClientOptions();
    options.certificateFile = nginx.Certificate();
    const Config config{.source = nginx.TlsUrl("/auth/a.mkv"), .user = "tester", .password = "secret"};
    const auto source = Must(OpenHTTP({}, config, options));
    ExpectExactRanges(*source, "/a.mkv");

    nginx.Stop();
    EXPECT_EQ(ReadText(*source, "/a.mkv", 0, 9),
              "Could not read the HTTP video; check the connection, URL, and HTTPS certificate");
    nginx.Start();
    EXPECT_EQ(ReadText(*source, "/a.mkv", 0, 9), PatternBytes(9));
    Must(source->Close());
    EXPECT_EQ(ReadText(*source, "/a.mkv", 0, 9), "context canceled");
}

TEST_F(HTTPFileTest, ExplainsWhyAUrlCannotBePlayed) {
    root.Write("page.html", "<html>");
    const std::pair<const char*, const char*> cases[] = {
        {"/page.html", "This URL returns a web page"},
        {"/norange/a.mkv", "This server does not support byte-range requests"},
        {"/missing", "HTTP video request failed (404 Not Found)"},
        {"/lying", "The HTTP server did not return a valid byte range"},
        {"/auth/a.mkv", "HTTP login required"},
    };
    for (const auto& [path, start] : cases) {
        EXPECT_TRUE(ErrorText(Open(path)).starts_with(start)) << path << ": " << ErrorText(Open(path));
    }

    // A redirect loop ends at the tenth redirect, which is refused: nine are followed.
    EXPECT_EQ(ErrorText(Open("/loop")),
              "Could not read the HTTP video; check the connection, URL, and HTTPS certificate");
    const auto requests = nginx.Requests();
    EXPECT_EQ(
        std::ranges::count_if(requests, [](const std::string& line) { return line.starts_with("GET /loop 302"); }), 10);
}

TEST_F(HTTPFileTest, SaysWhenAServerDoesNotAnswerOrCompressesTheVideo) {
    Output({{"gzip", root.Write("compressed/a.mkv", PatternBytes(kPatternSize))}});
    root.Write("labelled/a.mkv", PatternBytes(kPatternSize));
    Relay held(nginx.port());
    held.SetHeld(true);
    constexpr char kCompressed[] =
        "The HTTP server compressed the video although Tovrel asked for it as it is; turn "
        "off compression for video files on the server";
    const struct {
        std::string url;
        const char* error;
    } cases[] = {
        // Compressed whole, and in parts.
        {nginx.Url("/compressed/a.mkv"), kCompressed},
        {nginx.Url("/labelled/a.mkv"), kCompressed},
        // A plain port that answers a TLS handshake, and one that waits for a request.
        {fmt::format("https://127.0.0.1:{}/a.mkv", nginx.port()), kUnreadable},
        {fmt::format("https://127.0.0.1:{}/a.mkv", held.port()), kUnreadable},
    };
    for (const auto& [url, error] : cases) {
        EXPECT_EQ(ErrorText(OpenHTTP({}, {.source = url}, SourceClientOptions(), 500ms)), error) << url;
    }
}

TEST_F(HTTPFileTest, KeepsWhatWentWrongBehindTheGeneralText) {
    ::setenv("TOVREL_DEBUG", "1", 1);
    const struct {
        std::string url;
        const char* cause;
    } cases[] = {
        {nginx.TlsUrl("/a.mkv"), "certificate"},
        {fmt::format("http://127.0.0.1:{}/a.mkv", FreePort()), "127.0.0.1 port"},
        {nginx.Url("/loop"), "too many redirects"},
    };
    for (const auto& [url, cause] : cases) {
        testing::internal::CaptureStderr();
        const auto opened = OpenHTTP({}, {.source = url});
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error().text(),
                  "Could not read the HTTP video; check the connection, URL, and HTTPS certificate");
        const auto* transport = opened.error().As<HTTPTransportCause>();
        ASSERT_TRUE(transport) << url;
        EXPECT_THAT(transport->text, testing::HasSubstr(cause));
        EXPECT_THAT(log, testing::HasSubstr(transport->text));
    }
    ::unsetenv("TOVREL_DEBUG");
}

TEST_F(HTTPFileTest, TakesItsNameFromTheServer) {
    EXPECT_EQ(Must(Open("/windows"))->entry().path, "/clip.mkv");
    const Entry entry = Must(Must(Open("/encoded"))->List({}, "/")).at(0);
    EXPECT_EQ(entry.name, "é.mp3");
    EXPECT_TRUE(entry.audio && !entry.video);
}

TEST_F(HTTPFileTest, KeepsCredentialsWithinTheOrigin) {
    EXPECT_TRUE(OpenHTTP({}, {.source = nginx.Url("/home"), .user = "tester", .password = "secret"}));
    const auto away = OpenHTTP({}, {.source = nginx.Url("/away"), .user = "tester", .password = "secret"});
    ASSERT_TRUE(!away && away.error().As<HTTPAuthError>());
    EXPECT_TRUE(away.error().As<HTTPAuthError>()->source.starts_with("http://localhost:"));
}

TEST_F(HTTPFileTest, NeverMixesTwoVersionsOfAFile) {
    const auto before = Must(Open("/a.mkv"));
    EXPECT_EQ(Must(Open("/a.mkv"))->ID(), before->ID());
    Must(SetModified(file, 0));
    EXPECT_EQ(ReadText(*before, "/a.mkv", 0, 9),
              "The HTTP video changed on the server; reopen its URL to refresh the cache");
    EXPECT_NE(Must(Open("/a.mkv"))->ID(), before->ID());

    EXPECT_EQ(ReadText(*Must(Open("/retagged")), "/retagged", 0, 1),
              "The HTTP video changed on the server; reopen its URL");
    EXPECT_NE(Must(Open("/unguarded"))->ID(), Must(Open("/unguarded"))->ID());
}

}  // namespace
}  // namespace tovrel::remote
