#include "remote/filebrowser/FileBrowser.h"

#include <unistd.h>

#include <cstdlib>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "RangeChecks.h"
#include "base/FileSystem.h"
#include "remote/HTTPConfig.h"
#include "remote/filebrowser/FileBrowserApi.h"
#include "support/peers/FileBrowserServer.h"
#include "support/peers/Peer.h"
#include "support/peers/Relay.h"

namespace tovrel::remote {
namespace {

class FileBrowserTest : public testing::Test {
protected:
    static Result<std::shared_ptr<FileBrowser>> Open(std::string url, std::string password = "secret") {
        return FileBrowser::Open({}, {.source = url, .user = "tester", .password = password});
    }

    TempFolder root;
    const std::string film = root.Write("x.mp4/50% #1?.flv", PatternBytes(kPatternSize));
    const std::string path = "/x.mp4/50% #1?.flv";
    FileBrowserServer server{root.path()};
    const std::shared_ptr<FileBrowser> source = Must(Open(server.Url()));
};

TEST_F(FileBrowserTest, ListsAndReadsWithOneProbe) {
    const auto top = Must(source->List({}, ""));
    ASSERT_EQ(top.size(), 1U);
    EXPECT_TRUE(top[0].dir && !top[0].video);
    EXPECT_EQ(ReadText(*source, path, 0, 1), "file does not exist");

    const Entry entry{"50% #1?.flv", path, kPatternSize, Must(Stat(film)).modified, false, true};
    ExpectExactRanges(*source->ForEntry(entry), path);
    EXPECT_EQ(Must(source->List({}, "/x.mp4/")), std::vector{entry});
    EXPECT_EQ(ReadText(*source, path, 3, 9), PatternBytes(9, 3));
    EXPECT_EQ(server.probes, 1);

    Must(source->Close());
    EXPECT_EQ(ReadText(*source, path, 3, 9), "context canceled");
}

TEST(FileBrowserApi, SendsNoOtherCredentialThanItsToken) {
    const TempFolder root;
    const FileBrowserServer server(root.path());
    const Config profile =
        Must(NormalizeFileBrowserConfig({.source = server.Url(), .user = "tester", .password = "secret"}));
    FileBrowserApi api(profile, Must(http::Url::Parse(profile.source)), {});
    Must(api.LogIn({}));
    http::Request request{.url = api.endpoint("resources", "/")};
    request.headers.Set("Authorization", "Basic dGVzdGVyOnNlY3JldA==");
    request.headers.Set("Cookie", "auth=elsewhere");
    request.headers.Set("Referer", "https://elsewhere.example/");
    EXPECT_EQ(Must(api.Do({}, request)).status(), 200);
}

TEST(FileBrowserApi, SaysThatAServerThatNeverAnswersCannotBeContacted) {
    const TempFolder root;
    const FileBrowserServer server(root.path());
    Relay held(std::stoi(Must(http::Url::Parse(server.Url())).Port()));
    held.SetHeld(true);
    const Config profile = Must(NormalizeFileBrowserConfig(
        {.source = fmt::format("https://127.0.0.1:{}/fb/", held.port()), .user = "tester", .password = "secret"}));
    FileBrowserApi api(profile, Must(http::Url::Parse(profile.source)), {}, 300ms);
    EXPECT_EQ(ErrorText(api.LogIn({})), "Could not contact File Browser; check the server URL and connection");
}

TEST_F(FileBrowserTest, ExplainsFailures) {
    EXPECT_TRUE(ErrorText(Open(server.Url(), "wrong")).starts_with("File Browser login failed. Check"));
    EXPECT_EQ(ErrorText(Open(server.Url() + "..")),
              "File Browser login failed (HTTP 404); check the server's base URL");
    EXPECT_EQ(ErrorText(source->List({}, "/missing")), "file does not exist");
    EXPECT_EQ(ErrorText(source->List({}, path)), "Choose a folder in File Browser");
    EXPECT_EQ(ErrorText(source->List({}, "/away")),
              "File Browser redirected outside its server URL; enter the final server URL");

    // The debug log tells what lies behind a general text.
    ::setenv("TOVREL_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    const std::string refused = ErrorText(Open(fmt::format("http://127.0.0.1:{}/fb/", FreePort())));
    const std::string log = testing::internal::GetCapturedStderr();
    ::unsetenv("TOVREL_DEBUG");
    EXPECT_EQ(refused, "Could not contact File Browser; check the server URL and connection");
    EXPECT_THAT(log, testing::HasSubstr("File Browser login at http://127.0.0.1:"));
}

TEST_F(FileBrowserTest, KeepsItsSessionAlive) {
    // Every answer asks for a renewal of a token that lives for an hour or less: one renewal is all it gets.
    server.tokenSeconds = 30 * 60;
    const auto shortLived = Must(Open(server.Url()));
    Must(shortLived->List({}, "/"));
    Must(shortLived->List({}, "/x.mp4"));
    for (std::int64_t offset = 0; offset < 4; ++offset) {
        EXPECT_EQ(ReadText(*shortLived, path, offset, 9), PatternBytes(9, offset));
    }
    EXPECT_EQ(server.renewals, 1);

    const int logins = server.logins;
    server.RevokeTokens();
    TaskGroup tasks;
    for (int task = 0; task < 6; ++task) {
        tasks.Spawn([&] { EXPECT_TRUE(source->List({}, "/")); });
    }
    tasks.Wait();
    EXPECT_EQ(server.logins, logins + 1);

    server.userId = 8;
    EXPECT_EQ(ErrorText(source->List({}, "/")), "Your File Browser account changed; reconnect to refresh the cache");
    EXPECT_NE(Must(Open(server.Url()))->ID(), source->ID());
}

TEST_F(FileBrowserTest, NoticesAFileThatChangedSinceItWasListed) {
    constexpr std::string_view kChanged = "The File Browser video changed; refresh the folder and reopen it";
    Must(source->List({}, "/x.mp4"));
    root.Write(path, "another film");
    EXPECT_EQ(ReadText(*source, path, 0, 7), kChanged);
    Must(source->List({}, "/x.mp4"));
    EXPECT_EQ(ReadText(*source, path, 0, 7), "another");

    // While it plays: the same size with another time, and another size.
    root.Write(path, "the third!!!");
    Must(SetModified(film, 1'600'000'000'000'000'000));
    EXPECT_EQ(ReadText(*source, path, 3, 5), kChanged);
    root.Write(path, "a longer fourth film");
    EXPECT_EQ(ReadText(*source, path, 3, 5), kChanged);
}

TEST_F(FileBrowserTest, PlaysALinkedFileAndShowsABrokenLinkAsNoMedia) {
    // The target is older than the link, whose own time the server gives its download.
    Must(SetModified(film, 1'500'000'000'000'000'000));
    ASSERT_EQ(::symlink("x.mp4/50% #1?.flv", (root / "linked.flv").c_str()), 0);
    ASSERT_EQ(::symlink("gone.mkv", (root / "broken.mkv").c_str()), 0);

    const auto top = Must(source->List({}, "/"));
    ASSERT_EQ(top.size(), 3U);
    EXPECT_EQ(top[1].name, "broken.mkv");
    EXPECT_FALSE(top[1].video || top[1].audio || top[1].dir);
    EXPECT_EQ(top[2], (Entry{"linked.flv", "/linked.flv", kPatternSize, 1'500'000'000'000'000'000, false, true}));
    ExpectExactRanges(*source, "/linked.flv");
}

TEST_F(FileBrowserTest, RenamesWithoutReplacing) {
    EXPECT_EQ(ErrorText(source->Rename({}, path, "/x.mp4")), "Destination already exists");
    EXPECT_EQ(ErrorText(source->Rename({}, path, "/")), "Choose a different file or folder destination");
    Must(source->Rename({}, path, "a+b 100%.flv"));
    EXPECT_EQ(root.Names(), (std::vector<std::string>{"a+b 100%.flv", "x.mp4"}));

    server.mayRename = false;
    EXPECT_EQ(ErrorText(Must(Open(server.Url()))->Rename({}, "/x.mp4", "/y")),
              "Your File Browser account does not have rename permission");
}

}  // namespace
}  // namespace tovrel::remote
