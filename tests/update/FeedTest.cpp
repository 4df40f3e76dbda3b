/*
 * Runs the update client and the controller against the fixture's nginx, with releases that the
 * tests publish or files that they write into its site folder. Client tests compare error texts
 * and check what a download leaves on disk. Controller tests send actions and read the resulting
 * events from a queue in order, so an action that should be ignored is proved by the next event
 * belonging to a later action.
 */
#include "ReleaseFixture.h"
#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Queue.h"
#include "base/Sha256.h"
#include "support/Media.h"
#include "update/Bundle.h"
#include "update/Controller.h"
#include "update/MacInstaller.h"

namespace tovrel::update {
namespace {

class Feed : public ReleaseFixture {
protected:
    Client ClientOf(const std::string& feed, Duration stallLimit = Client::kStallLimit) const {
        return Client(feed, DecodeHex(publicKey_).value(), stallLimit);
    }

    // The callback captures the fixture, not the controller, so events_ must outlive the
    // controller. It does, as the tests keep their controllers in local variables.
    Controller ControllerOf(const Build& build) {
        return Controller([this](const json::Value& event) { events_.TryPush(event); },
                          std::make_unique<MacInstaller>(build, ProgramIn(installed_, kAppName)), build);
    }

    // The wait is bounded, so an event that never comes ends the test instead of hanging it.
    json::Value Next() { return events_.Pop(CancelScope({}, kPatience).context()).value(); }

    // The number of progress events varies with the transfer, so this skips them and returns the
    // first event of another phase.
    json::Value NextAfterDownloading() {
        json::Value event = Next();
        return event["phase"].Text() == "downloading" ? NextAfterDownloading() : event;
    }

    Queue<json::Value> events_;
};

// Size and digest come from these bytes, so a test can serve different ones under the same path to
// cause a mismatch.
Artifact ArtifactOf(const std::string& path, const std::string& bytes) {
    return {"linux", "amd64", "app-zip", 2, bytes.size(), DecodeHex(Sha256Hex(bytes)).value(), {}, "2.0.0", path};
}

TEST_F(Feed, StaysOnItsOrigin) {
    Publish();
    folder_.Write("site/huge", PatternBytes(20000));
    // A feed URL that is itself unfit has its own message, while an unfit target met on the way is
    // reported as a redirect.
    const std::pair<std::string, const char*> cases[] = {
        {nginx_.TlsUrl("/hop4"), "(no error)"},
        {nginx_.TlsUrl("/hop5"), "unsafe update redirect"},
        {nginx_.TlsUrl("/other-host"), "unsafe update redirect"},
        {nginx_.TlsUrl("/plain"), "unsafe update redirect"},
        {nginx_.TlsUrl("/query"), "unsafe update redirect"},
        {nginx_.TlsUrl("/hop1?a"), "update URL must stay on its HTTPS origin"},
        {nginx_.Url("/updates/stable.qup"), "updates require an HTTPS origin"},
        {nginx_.TlsUrl("/missing"), "the update feed or release is not published yet"},
        {nginx_.TlsUrl("/busy"), "update server returned HTTP 503"},
        {nginx_.TlsUrl("/huge"), "invalid update envelope"},
    };
    for (const auto& [feed, error] : cases) {
        EXPECT_EQ(ErrorText(ClientOf(feed).Check({})), error) << feed;
    }
}

TEST_F(Feed, DownloadOfUnstatedLengthKeepsOnlyTheSignedBytes) {
    const std::string bytes(300'000, 'z');
    // The signed size is 300,000. One byte more is refused for its size, one byte less only by the
    // checksum. The matching bytes come last because their file stays and would block further
    // downloads to that path.
    const std::pair<std::string, const char*> cases[] = {{bytes + "z", "update download exceeds signed size"},
                                                         {bytes.substr(1), "update checksum verification failed"},
                                                         {bytes, "(no error)"}};
    const Artifact artifact = ArtifactOf("/downloads/chunked.zip", bytes);
    Client client = ClientOf(nginx_.TlsUrl("/feed"));
    for (const auto& [served, error] : cases) {
        folder_.Write("site/downloads/chunked.zip", served);
        EXPECT_EQ(ErrorText(client.Download({}, folder_ / "got", {}, artifact)), error);
        // A refused download must leave nothing under the final name.
        EXPECT_EQ(Stat(folder_ / "got").has_value(), served == bytes);
    }
    // An existing target is refused and keeps its content.
    EXPECT_FALSE(client.Download({}, folder_ / "got", {}, artifact));
    EXPECT_EQ(folder_.Read("got"), bytes);
}

TEST_F(Feed, StalledDownloadSaysSo) {
    const std::string bytes = PatternBytes(1'000'000);
    folder_.Write("site/downloads/slow.zip", bytes);
    // The limit of 100ms replaces the client's default, which keeps the test short.
    const auto result = ClientOf(nginx_.TlsUrl("/feed"), 100ms)
                            .Download({}, folder_ / "got", {}, ArtifactOf("/downloads/slow.zip", bytes));
    EXPECT_EQ(ErrorText(result), "update download stalled");
    EXPECT_FALSE(Stat(folder_ / "got"));
}

TEST_F(Feed, ControllerTakesOnlyTheActionsThatFitItsPhase) {
    Publish();
    Controller controller = ControllerOf(BuildNumber(1));
    // Nothing has been offered yet, so this is ignored and the first event is that of the check.
    controller.Action("update-download");
    controller.Action("update-check");
    EXPECT_EQ(json::Encode(Next()), R"({"type":"update","phase":"checking","text":"Checking for updates…"})");
    EXPECT_EQ(Next()["text"].Text(), "Tovrel 2.0.0 is available. You have 1.0.0.");

    // An install does not fit an offer that is not downloaded, so the next event comes from the
    // download.
    controller.Action("update-install");
    controller.Action("update-download");
    EXPECT_EQ(Next()["text"].Text(), "Downloading and verifying…");
    EXPECT_GT(Next()["progress"].Number(), 0);
    EXPECT_EQ(NextAfterDownloading()["phase"].Text(), "ready");
    EXPECT_EQ(Workspaces().size(), 1u);

    // With an update ready, a new check is ignored but a cancel is taken, hence the single
    // cancelled event.
    controller.Action("update-check");
    controller.Action("update-cancel");
    EXPECT_EQ(json::Encode(Next()),
              R"({"type":"update","phase":"cancelled","text":"Update cancelled.","version":"2.0.0"})");
    // The workspace is gone once Close returns, and a later action adds no event.
    Must(controller.Close(false));
    EXPECT_TRUE(Workspaces().empty());
    controller.Action("update-check");
    EXPECT_FALSE(events_.TryPop());
}

// A feed that serves release information older than some already accepted, such as one replayed to hide a newer
// release, is refused across runs of the app.
TEST_F(Feed, RefusesReleaseInformationOlderThanAnyAccepted) {
    const std::string seen = folder_ / "data/update-issued";
    Must(MakeFolders(folder_ / "data"));
    // Taken once, so that equal ages give equal issue times in separate calls.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
    // Each call publishes anew and builds a new controller, as a new run of the app would. Only
    // the file at seen carries over. The first event, which announces the check, is dropped.
    const auto check = [&](std::chrono::seconds age) {
        Publish({"--issued", std::to_string(now - age.count())});
        Controller controller([this](const json::Value& event) { events_.TryPush(event); },
                              std::make_unique<MacInstaller>(BuildNumber(1), ProgramIn(installed_, kAppName)),
                              BuildNumber(1), seen);
        controller.Action("update-check");
        Next();
        return Next()["text"].Text();
    };
    constexpr auto kDay = std::chrono::seconds(24 * 3600);
    // The day-old issue sets the mark. The 30-day-old one is refused and does not lower it, so the
    // same day-old time passes again, being equal and not older. Age 0 then raises the mark, and
    // the day-old issue that passed twice is refused.
    EXPECT_EQ(check(kDay), "Tovrel 2.0.0 is available. You have 1.0.0.");
    EXPECT_EQ(check(30 * kDay), "update information is older than what was already accepted");
    EXPECT_EQ(check(kDay), "Tovrel 2.0.0 is available. You have 1.0.0.");
    EXPECT_EQ(check(std::chrono::seconds(0)), "Tovrel 2.0.0 is available. You have 1.0.0.");
    EXPECT_EQ(check(kDay), "update information is older than what was already accepted");
    EXPECT_EQ(Must(Stat(seen)).permissions, 0600u);
}

TEST_F(Feed, BuildWithoutKeyOrOriginContactsNobody) {
    // Takes away one setting at a time and keeps the other, so each must be enough to stop the
    // check.
    for (const auto setting : {&Build::origin, &Build::publicKey}) {
        Build build = BuildNumber(1);
        build.*setting = "";
        Controller controller = ControllerOf(build);
        controller.Action("update-check");
        Next();
        EXPECT_EQ(Next()["text"].Text(), "the update feed or release is not published yet");
    }
    // A missing feed gives the same text, so only the empty request list proves that the server
    // was not asked.
    EXPECT_TRUE(nginx_.Requests().empty());
}

}  // namespace
}  // namespace tovrel::update
