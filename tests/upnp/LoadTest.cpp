/*
 * Runs Load against a scripted renderer and compares the exact order of the commands that arrive
 * there. A test first queues odd answers for named actions with Next, then calls Load, then reads
 * Commands. The plain path is stop, set the track, seek and play. When a seek is refused or has no
 * effect, Load mutes, plays, pauses, seeks again and then restores the mute state, and most of the
 * later tests break one step of that path.
 */
#include "upnp/Load.h"

#include <gmock/gmock.h>

#include "base/TaskGroup.h"
#include "base/Xml.h"
#include "support/Test.h"
#include "support/peers/ScriptedRenderer.h"

namespace tovrel::upnp {
namespace {

using testing::Contains;
using testing::ElementsAre;

// The ampersand has to be escaped inside XML, so a match also shows that the URL arrives
// unchanged.
constexpr char kSetTrack[] = "SetAVTransportURI http://host/a?b&c";
constexpr char kSeek[] = "Seek 00:00:12.345";

class LoadTest : public testing::Test {
protected:
    // Members are built in this order: renderer uses both the client and the location of the peer,
    // so it has to come after them.
    ScriptedRenderer peer;
    Client client{{.loadStop = 500ms, .seekEffect = 100ms, .statePoll = 5ms}};
    const Renderer renderer{client, Must(Fetch({}, client, peer.Location()))};
    // The title holds markup characters and a quote to exercise escaping, and the position has
    // milliseconds, which must reappear in kSeek.
    Playback playback{.url = "http://host/a?b&c",
                      .title = "<Rock & \"Roll\">",
                      .contentType = "audio/mpeg",
                      .duration = 96,
                      .position = 12.345};
};

TEST_F(LoadTest, SeeksBeforeItPlaysAndDescribesTheTrack) {
    Must(Load({}, renderer, playback));
    EXPECT_THAT(peer.Commands(), ElementsAre("Stop", kSetTrack, kSeek, "Play"));

    std::string metadata;
    // The metadata of all calls is joined, and two documents in a row would not parse as one, so
    // this also fails if it is sent twice.
    for (const json::Value& call : peer.Calls()) {
        metadata += call["CurrentURIMetaData"].Text();
    }
    const xml::Element document = Must(xml::Parse(metadata));
    EXPECT_EQ(document["item"]["title"].text, playback.title);
    EXPECT_EQ(document["item"]["res"].text, playback.url);
    // Compared as raw text to pin the attributes as written: 96 seconds become 00:01:36.000.
    EXPECT_THAT(metadata, testing::HasSubstr(R"(protocolInfo="http-get:*:audio/mpeg:*" duration="00:01:36.000")"));
}

TEST_F(LoadTest, PausedAtTheStartOnlySetsTheTrack) {
    // At position zero and paused there is nothing to seek or play, so Load ends once the track is
    // set.
    playback.position = 0;
    playback.paused = true;
    Must(Load({}, renderer, playback));
    EXPECT_THAT(peer.Commands(), ElementsAre("Stop", kSetTrack));
}

TEST_F(LoadTest, WaitsForTheNewTrackToReplaceThePositionOfThePreviousOne) {
    playback.position = 0;
    // The first of them answers the wait for the stop.
    for (int reading = 0; reading < 3; ++reading) {
        // These answers already name the new URL but still carry 72 seconds, so the URL alone does
        // not prove that the new track is in place. If Load returned too early, a leftover answer
        // would make the State call below report 72.
        peer.Next("GetPositionInfo",
                  {{"values", json::Object{{"RelTime", "0:01:12.000"}, {"TrackURI", playback.url}}}});
    }
    Must(Load({}, renderer, playback));
    EXPECT_THAT(peer.Commands(), ElementsAre("Stop", kSetTrack, "Play"));
    EXPECT_LT(Must(renderer.State({})).position, 2);
}

TEST_F(LoadTest, TakesTheTrackAwayFromARendererThatPlaysOn) {
    Must(renderer.Play({}));
    // Stop is acknowledged without effect here. The SetAVTransportURI without a URL in the
    // expected list is Load clearing the track before it sets the new one.
    peer.Next("Stop", {{"ignore", true}});
    Must(Load({}, renderer, playback));
    EXPECT_THAT(peer.Commands(), ElementsAre("Play", "Stop", "SetAVTransportURI", kSetTrack, kSeek, "Play"));
}

TEST_F(LoadTest, SetsNoTrackWhenStopIsRefused) {
    // Unlike a Stop that is ignored, a refused one ends Load with an error before the track is
    // touched.
    peer.Next("Stop", {{"fault", "501"}});
    EXPECT_EQ(ErrorText(Load({}, renderer, playback)), "speaker Stop: Refused (UPnP 501)");
    EXPECT_THAT(peer.Commands(), ElementsAre("Stop"));
}

TEST_F(LoadTest, StartsMutedWhenTheSeekIsRefused) {
    playback.paused = true;
    for (const char* fault : {"701", "711", "501"}) {
        SCOPED_TRACE(fault);
        // Commands pile up over the three rounds, so each round compares only what came after this
        // count.
        const std::size_t before = peer.Commands().size();
        peer.Next("Seek", {{"fault", fault}});
        Must(Load({}, renderer, playback));
        const std::vector<std::string> commands = peer.Commands();
        EXPECT_THAT(std::vector(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end()),
                    ElementsAre("Stop", kSetTrack, kSeek, "SetMute 1", "Play", "Pause", kSeek, "SetMute 0"));
        EXPECT_EQ(Must(renderer.State({})).transport, TransportState::PausedPlayback);
    }
}

TEST_F(LoadTest, StartsMutedAndSeeksAgainWhenSeeksAreIgnored) {
    // The first ignored seek triggers the muted start and the second is the first try after Pause,
    // so the expected list has two seeks there. Sound returns only after the final Play.
    peer.Next("Seek", {{"ignore", true}});
    peer.Next("Seek", {{"ignore", true}});
    Must(Load({}, renderer, playback));
    EXPECT_THAT(peer.Commands(),
                ElementsAre("Stop", kSetTrack, kSeek, "SetMute 1", "Play", "Pause", kSeek, kSeek, "Play", "SetMute 0"));
}

TEST_F(LoadTest, LeavesATrackStoppedAtItsStartWhereTheSeekThereIsRefused) {
    Must(renderer.Action({}, "SetAVTransportURI", {{"CurrentURI", "http://host/previous"}}));
    // With a previous track loaded and the new one deferred, even a paused start at zero takes the
    // muted path. The seek back to zero is refused, so Load uses Stop to return to the start, and
    // the renderer ends idle instead of paused.
    peer.Next("SetAVTransportURI", {{"deferred", true}});
    peer.Next("Seek", {{"fault", "401"}});
    playback.position = 0;
    playback.paused = true;
    Must(Load({}, renderer, playback));
    EXPECT_THAT(peer.Commands(), ElementsAre("SetAVTransportURI http://host/previous", "Stop", kSetTrack, "SetMute 1",
                                             "Play", "Pause", "Seek 00:00:00.000", "Stop", "SetMute 0"));
    const State state = Must(renderer.State({}));
    EXPECT_TRUE(state.IsIdle());
    EXPECT_EQ(state.uri, playback.url);
}

TEST_F(LoadTest, NeverPlaysTheStartAloudWhenTheMuteStateIsUnknown) {
    peer.Next("Seek", {{"fault", "701"}});
    // Load reads the mute state before changing it. An answer it cannot interpret leaves nothing
    // to restore, so it fails before SetMute and Play.
    peer.Next("GetMute", {{"values", json::Object{{"CurrentMute", "True"}}}});
    EXPECT_EQ(ErrorText(Load({}, renderer, playback)),
              "speaker must load audio before seeking, but cannot mute safely: speaker returned an invalid mute state");
    EXPECT_THAT(peer.Commands(), ElementsAre("Stop", kSetTrack, kSeek));
}

TEST_F(LoadTest, ACancelledMutedStartStopsAndUnmutes) {
    peer.Next("Seek", {{"fault", "701"}});
    // The delay keeps Pause unanswered long enough for the cancellation to hit it.
    peer.Next("Pause", {{"delay", 1000}});
    {
        TaskGroup tasks;
        tasks.Spawn([&] {
            EXPECT_EQ(ErrorText(Load(tasks.context(), renderer, playback)),
                      "speaker Pause connection failed: context canceled");
        });
        // Leaving the block before Pause has arrived would cancel an earlier step and change both
        // the error and the commands.
        ASSERT_TRUE(Eventually([&] { return testing::Value(peer.Commands(), Contains("Pause")); }));
    }
    // Stop and SetMute 0 still arrive after the cancellation, so the cleanup must not depend on
    // the cancelled context.
    EXPECT_THAT(peer.Commands(),
                ElementsAre("Stop", kSetTrack, kSeek, "SetMute 1", "Play", "Pause", "Stop", "SetMute 0"));
}

TEST_F(LoadTest, ReportsAMuteThatCouldNotBeUndone) {
    peer.Next("Seek", {{"fault", "701"}});
    peer.Next("Play", {{"fault", "716"}});
    // Answers are used up in order, so this empty one lets the muting pass and the fault below
    // hits the unmuting. The expected text keeps the Play error first and adds the mute error on a
    // second line.
    peer.Next("SetMute", {});
    peer.Next("SetMute", {{"fault", "501"}});
    EXPECT_EQ(ErrorText(Load({}, renderer, playback)),
              "speaker Play: Refused (UPnP 716)\ncould not restore speaker mute: speaker SetMute: Refused (UPnP 501)");
}

}  // namespace
}  // namespace tovrel::upnp
