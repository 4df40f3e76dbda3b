/*
 * Tests speaker playback through the whole application, from the search for devices to the stream
 * that a renderer fetches. After a local file has started, a test searches with upnp-discover,
 * requests a stream with upnp-prepare and, once upnp-ready has come, starts it with upnp-load.
 * Session and output tie an action to one playback, and the query ties events to their request.
 * One test uses a GMediaRender, and the others use a ScriptedRenderer that the application finds
 * through an environment variable.
 */
#include "app/outputs/SpeakerSystem.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "http/Client.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Must.h"
#include "support/Test.h"
#include "support/app/TestApp.h"
#include "support/peers/GMediaRender.h"
#include "support/peers/ScriptedRenderer.h"
#include "upnp/Time.h"

namespace tovrel::app {
namespace {

using testing::EndsWith;

constexpr char kOutput[] = "speaker-1";

/// The real application playing a local audio file, with a speaker output.
class SpeakerSystemTest : public testing::Test {
protected:
    void SetUp() override {
        MakeAudio(home / "song.mp3", 96);
        app.Send("local", {{"path", home / "song.mp3"}});
        session = app.Await("play")["session"].Text();
        // Takes the part of the local player, which reports that it is playing at 20 s. The loads
        // in most tests start from the same position.
        app.Send("metrics",
                 {{"session", session}, {"position", 20}, {"duration", 96}, {"loaded", true}, {"playing", true}});
    }

    /// A speaker action of this playback and output.
    void Speaker(std::string_view action, json::Object fields = {}) {
        // Fills in only what is missing, so a test can name another session or output and act as a
        // stranger.
        for (const auto& [key, value] : {std::pair{"session", session}, std::pair{"output", std::string(kOutput)}}) {
            if (!fields.Find(key)) {
                fields.Set(key, value);
            }
        }
        app.Send(action, std::move(fields));
    }

    json::Value Discover() {
        // Each search gets a new number, so the result of an earlier one cannot be taken for its
        // answer.
        app.Send("upnp-discover", {{"query", ++scan_}});
        return app.Await("upnp-devices", {{"query", scan_}});
    }

    TempFolder home;
    TestApp app{home.path()};
    std::string session;

private:
    std::uint64_t scan_ = 0;
};

class RealSpeakerSystem : public SpeakerSystemTest {
protected:
    void SetUp() override {
        REQUIRE_LAN();
        SpeakerSystemTest::SetUp();
    }

    std::string Transport() { return peer.Ask("GetTransportInfo", "CurrentTransportState"); }
    double Position() { return upnp::ParseTime(peer.Ask("GetPositionInfo", "RelTime")); }

    GMediaRender peer;
};

TEST_F(RealSpeakerSystem, IsFoundPlaysFromTheLocalPositionAndSwapsTheStreamForTheEqualizer) {
    const json::Value devices = Discover()["devices"];
    ASSERT_EQ(devices.Elements().size(), 1u);
    EXPECT_EQ(devices.Elements().at(0)["id"], GMediaRender::kId);
    EXPECT_EQ(devices.Elements().at(0)["name"], GMediaRender::kName);

    Speaker("upnp-prepare", {{"query", 2}, {"item", GMediaRender::kId}});
    const json::Value ready = app.Await("upnp-ready", {{"query", 2}, {"output", kOutput}});
    // Without the equalizer the speaker gets MP3, like the file. With it the changed sound comes
    // as WAV, as the replacement below shows.
    EXPECT_THAT(ready["url"].Text(), EndsWith("/audio.mp3"));
    EXPECT_EQ(ready["name"], GMediaRender::kName);
    EXPECT_EQ(ready["can_seek"], true);

    Speaker("upnp-load", {{"query", 2}, {"position", 20}, {"playing", true}});
    app.Await("upnp-playing", {{"query", 2}});
    EXPECT_EQ(peer.Ask("GetPositionInfo", "TrackURI"), ready["url"].Text());
    EXPECT_EQ(Transport(), "PLAYING");
    // Playback has gone on since the load at 20 s, so 19 to 25 s is accepted.
    EXPECT_NEAR(Position(), 22, 3);

    Speaker("upnp-pause", {{"enabled", true}, {"sequence", 1}});
    app.Await("upnp-state", {{"sequence", 1}});
    EXPECT_EQ(Transport(), "PAUSED_PLAYBACK");
    // The speaker stays paused after this seek, which is why its position can be compared so
    // closely.
    Speaker("upnp-seek", {{"position", 50}, {"playing", false}, {"sequence", 2}});
    app.Await("upnp-state", {{"sequence", 2}});
    EXPECT_NEAR(Position(), 50, 1);
    Speaker("upnp-volume", {{"index", 23}});
    app.Await("upnp-state", {{"volume", 23}});
    EXPECT_EQ(peer.Ask("GetVolume", "CurrentVolume"), "23");

    const json::Object bell{{"kind", "bell"}, {"frequency", 1000}, {"gain", 6}, {"q", 1}};
    Speaker("upnp-prepare",
            {{"query", 3},
             {"replace", true},
             {"equalizer", json::Object{{"enabled", true}, {"preamp", 0}, {"points", json::Array{bell}}}}});
    app.Await("upnp-progress", {{"query", 3}, {"text", "Preparing audio for the speaker… Local playback continues."}});
    const json::Value replacement = app.Await("upnp-ready", {{"query", 3}, {"replace", true}});
    EXPECT_THAT(replacement["url"].Text(), EndsWith("/audio.wav"));
    // Loads the replacement at the position and in the paused state that the seek left behind, so
    // that the change of stream does not move the listener.
    Speaker("upnp-load", {{"query", 3}, {"replace", true}, {"position", 50}, {"playing", false}});
    app.Await("upnp-playing", {{"query", 3}, {"replace", true}});
    // Sent after the replacement has been reported as playing.
    Speaker("upnp-commit", {{"query", 3}});
    EXPECT_EQ(peer.Ask("GetPositionInfo", "TrackURI"), replacement["url"].Text());
    EXPECT_NEAR(Position(), 50, 1);

    Speaker("upnp-stop", {{"query", 4}});
    EXPECT_TRUE(Eventually([&] { return Transport() == "STOPPED"; }));
}

TEST_F(SpeakerSystemTest, ServesATestRendererOnTheIPv6Loopback) {
    const ScriptedRenderer peer(ScriptedRenderer::IPv6Loopback{});
    // Has to be set before the search. The last argument overwrites a value left by an earlier
    // test of the same process, as none of them removes it.
    ASSERT_EQ(::setenv("TOVREL_SMOKE_UPNP_URL", peer.Location().c_str(), 1), 0);
    const std::string device = Discover()["devices"].Elements().at(0)["id"].Text();

    Speaker("upnp-prepare", {{"query", 2}, {"item", device}});
    const std::string url = app.Await("upnp-ready", {{"query", 2}})["url"].Text();
    // The stream must be served at an address that the renderer can reach, which here is the
    // loopback it listens on itself.
    EXPECT_THAT(url, testing::StartsWith("http://[::1]:"));
    // HEAD checks that the stream is there without reading it.
    const auto served = http::Client().Send({}, {"HEAD", Must(http::Url::Parse(url))});
    EXPECT_EQ(served ? served->status() : 0, 200);

    Speaker("upnp-load", {{"query", 2}, {"position", 20}, {"playing", true}});
    app.Await("upnp-playing", {{"query", 2}});
    EXPECT_THAT(peer.Commands(), testing::Contains("SetAVTransportURI " + url));
}

class ScriptedSpeakerSystem : public SpeakerSystemTest {
protected:
    void SetUp() override {
        // The renderer is a member and so exists before SetUp, which makes its location available
        // for the search below.
        ASSERT_EQ(::setenv("TOVREL_SMOKE_UPNP_URL", peer.Location().c_str(), 1), 0);
        SpeakerSystemTest::SetUp();
        device = Discover()["devices"].Elements().at(0)["id"].Text();
    }

    ScriptedRenderer peer;
    std::string device;
};

TEST_F(ScriptedSpeakerSystem, RefusesADeviceThatTheLatestSearchDidNotFind) {
    // The first search, in SetUp, found the device. This one fails, and its empty result has to
    // replace the earlier list, so the id from before is no longer accepted.
    ASSERT_EQ(::setenv("TOVREL_SMOKE_UPNP_URL", "http://localhost:1/description.xml", 1), 0);
    const json::Value failed = Discover();
    EXPECT_EQ(failed["text"], "invalid test renderer");
    EXPECT_EQ(failed["devices"], json::Array{});

    Speaker("upnp-prepare", {{"query", 2}, {"item", device}});
    EXPECT_EQ(app.Await("upnp-error", {{"query", 2}})["text"],
              "Speaker is no longer available. Refresh the speaker list.");
}

TEST_F(ScriptedSpeakerSystem, PlaysFromTheLocalPositionOnARendererThatFailsAnEarlySeek) {
    Speaker("upnp-prepare", {{"query", 2}, {"item", device}});
    const std::string url = app.Await("upnp-ready", {{"query", 2}})["url"].Text();
    // The fault meets the first Seek, the one sent before the speaker has begun to play.
    peer.Next("Seek", {{"fault", "501"}});
    Speaker("upnp-load", {{"query", 2}, {"position", 20}, {"playing", true}});
    app.Await("upnp-playing", {{"query", 2}});
    upnp::Client client;
    const upnp::State state = Must(upnp::Renderer(client, Must(upnp::Fetch({}, client, peer.Location()))).State({}));
    EXPECT_TRUE(state.IsPlaying());
    EXPECT_NEAR(state.position, 20, 2);
    // After the refused seek the speaker is muted and started, then paused, moved to 20 s and
    // started again. The sound comes back last, so the wrong place at the beginning is not heard.
    EXPECT_THAT(peer.Commands(),
                testing::ElementsAre("Stop", "SetAVTransportURI " + url, "Seek 00:00:20.000", "SetMute 1", "Play",
                                     "Pause", "Seek 00:00:20.000", "Play", "SetMute 0"));
}

TEST_F(ScriptedSpeakerSystem, ReadsAnUnreadableRendererOnceAndIgnoresOtherOutputs) {
    // One failure is queued, so a second read would succeed. Getting the same error for query 4
    // therefore shows that the result of the first read was kept.
    peer.Next("/actions", {{"status", 500}});
    Speaker("upnp-prepare", {{"query", 2}, {"item", device}});
    const std::string text = app.Await("upnp-error", {{"query", 2}})["text"].Text();
    Speaker("upnp-prepare", {{"query", 3}, {"replace", true}, {"output", "another"}});
    Speaker("upnp-prepare", {{"query", 4}, {"replace", true}});
    EXPECT_EQ(app.Await("upnp-error", {{"query", 4}})["text"], text);
    EXPECT_TRUE(app.All("upnp-progress").empty());
    int reads = 0;
    for (const json::Value& call : peer.Calls()) {
        reads += call["request"] == "/actions" ? 1 : 0;
    }
    EXPECT_EQ(reads, 1);
    // The errors belong to queries 2 and 4. Query 3 was meant for another output and gets no
    // answer.
    EXPECT_TRUE(app.All("upnp-error").size() == 2);
}

TEST_F(ScriptedSpeakerSystem, StopsServingOnceTheConnectionHasFailed) {
    Speaker("upnp-prepare", {{"query", 2}, {"item", device}});
    const auto url = Must(http::Url::Parse(app.Await("upnp-ready", {{"query", 2}})["url"].Text()));
    const auto status = [&] {
        const auto response = http::Client().Send({}, {"HEAD", url});
        // No response at all counts as 0, so a closed listener and a refused request both differ
        // from 200.
        return response ? response->status() : 0;
    };
    EXPECT_EQ(status(), 200);

    // The refused Stop makes the first load fail, and with it the whole connection.
    peer.Next("Stop", {{"fault", 501}});
    Speaker("upnp-load", {{"query", 2}, {"position", 0}, {"playing", true}});
    app.Await("upnp-failed");
    EXPECT_TRUE(Eventually([&] { return status() != 200; }));
}

TEST_F(ScriptedSpeakerSystem, AnswersNothingForAnotherPlaybackAndEndsWithItsOwn) {
    Speaker("upnp-prepare", {{"query", 2}, {"item", device}, {"session", "elsewhere"}});
    Speaker("upnp-prepare", {{"query", 3}, {"item", device}});
    app.Await("upnp-ready", {{"query", 3}});
    // The request with the foreign session was sent first, so its silence is checked after the
    // later one has been answered.
    EXPECT_TRUE(app.All("upnp-ready").size() == 1 && app.All("upnp-error").empty());
    Speaker("upnp-load", {{"query", 3}, {"position", 20}, {"playing", true}});
    app.Await("upnp-playing", {{"query", 3}});

    // Playing another file ends the session to which the speaker belongs, and the last command
    // that the renderer receives must then be a Stop.
    app.Send("local", {{"path", MakeAudio(home / "other.mp3", 5)}});
    app.Await("play");
    ASSERT_TRUE(Eventually([&] { return peer.Commands().back() == "Stop"; }));
}

}  // namespace
}  // namespace tovrel::app
