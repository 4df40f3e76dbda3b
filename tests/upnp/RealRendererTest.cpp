/*
 * Plays generated audio, served by Nginx, on a real GMediaRender. Commands go through Load and
 * Renderer, but the results are mostly read by asking the peer directly, so a mistake in how
 * Renderer reads state cannot hide itself. Positions are checked with a tolerance because playback
 * goes on in real time.
 */
#include <gmock/gmock.h>

#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/GMediaRender.h"
#include "support/peers/Nginx.h"
#include "upnp/Discover.h"
#include "upnp/Load.h"
#include "upnp/Time.h"

namespace tovrel::upnp {
namespace {

class RealRenderer : public testing::Test {
protected:
    void SetUp() override {
        // The peer and the renderer are optional so that neither is created before this check, and
        // the renderer needs the location of a running peer.
        REQUIRE_LAN();
        peer.emplace();
        renderer.emplace(client, Must(Fetch({}, client, peer->Location())));
    }

    // Writes a 96 second file into the folder that the server publishes, so the URL is valid as
    // soon as this returns.
    Playback Track(const std::string& name, double position, bool paused) {
        MakeAudio(folder / name, 96);
        return {server.Url("/" + name), name, "audio/mpeg", 96, position, paused};
    }

    std::string Transport() { return peer->Ask("GetTransportInfo", "CurrentTransportState"); }
    double Position() { return ParseTime(peer->Ask("GetPositionInfo", "RelTime")); }

    /// A position that was only acknowledged does not count: the renderer has to be seen to play on from there.
    void ExpectPlayingOnFrom(double position) {
        EXPECT_EQ(Transport(), "PLAYING");
        // A change between two readings shows that playback moves. The last check then allows from
        // one second before the target to nine after it, so 70 accepts 69 to 79.
        const double first = Position();
        ASSERT_TRUE(Eventually([&] { return Position() != first; }));
        EXPECT_NEAR(Position(), position + 4, 5);
    }

    // The folder precedes the server that serves it, and the renderer comes last because it uses
    // the client. Destruction runs in reverse and keeps each alive for its users.
    TempFolder folder;
    Nginx server{folder.path()};
    Client client;
    std::optional<GMediaRender> peer;
    std::optional<Renderer> renderer;
};

TEST_F(RealRenderer, IsFoundBySearchingAndSaysWhatItCanDo) {
    const auto devices = Must(Discover({}, client));
    // Fatal, because the lines below index the first device.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, GMediaRender::kId);
    EXPECT_EQ(devices[0].name, GMediaRender::kName);

    const Renderer found(client, devices[0]);
    EXPECT_THAT(Must(found.Formats({})), testing::Contains("audio/mpeg"));
    EXPECT_THAT(Must(found.Actions({})), testing::IsSupersetOf({"Seek", "Pause"}));
    EXPECT_THAT(Must(found.Listen()).Authority(), testing::StartsWith("192.168.77.2:"));
}

TEST_F(RealRenderer, LoadsAtAPositionPausesSeeksAndChangesVolume) {
    Must(Load({}, *renderer, Track("a.mp3", 32.345, false)));
    ExpectPlayingOnFrom(32.345);
    EXPECT_EQ(peer->Ask("GetMute", "CurrentMute"), "0");

    Must(renderer->Pause({}));
    EXPECT_EQ(Transport(), "PAUSED_PLAYBACK");
    // The seek happens while paused, so playing on from 70 shows that the new position survived
    // until Play.
    Must(renderer->Seek({}, 70));
    Must(renderer->Play({}));
    ExpectPlayingOnFrom(70);

    Must(renderer->SetVolume({}, 17));
    EXPECT_EQ(peer->Ask("GetVolume", "CurrentVolume"), "17");
    EXPECT_EQ(Must(renderer->Volume({})), 17);
}

TEST_F(RealRenderer, IsNotTrustedWithThePositionOfItsPreviousTrack) {
    Must(Load({}, *renderer, Track("a.mp3", 40, true)));
    // The previous track is left at 40. The next one asks for the same 40, where a stale reading
    // would look right, and the last asks for 0, where it would be wrong.
    for (const Playback& next : {Track("b.wav", 40, true), Track("c.flac", 0, true)}) {
        Must(Load({}, *renderer, next));
        EXPECT_EQ(peer->Ask("GetPositionInfo", "TrackURI"), next.url);
        Must(renderer->Play({}));
        ExpectPlayingOnFrom(next.position);
        // Leaves an old position behind for the next round.
        Must(renderer->Pause({}));
    }
}

}  // namespace
}  // namespace tovrel::upnp
