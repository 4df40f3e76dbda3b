/*
 * Tests the control of one network speaker by giving it commands and comparing its events with the
 * calls that reach the renderer. Connection runs the control in a task, queues its events and
 * numbers loads and gestures, so that Synced can wait for the report that acknowledges the latest
 * gesture. The ScriptedSpeaker tests use a peer that records its commands and misbehaves on
 * request, and such a fault has to be queued before the call that is meant to meet it. The
 * RealSpeaker tests let a GMediaRender play files served by Nginx.
 */
#include "app/outputs/SpeakerControl.h"

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>

#include "base/Queue.h"
#include "base/TaskGroup.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/GMediaRender.h"
#include "support/peers/Nginx.h"
#include "support/peers/ScriptedRenderer.h"
#include "upnp/Load.h"
#include "upnp/Time.h"

namespace tovrel::app {
namespace {

using testing::ElementsAre;

/// A running control with the events that it sends.
class Connection {
public:
    Connection(const std::string& location, SpeakerTiming timing)
        : renderer(client, Must(upnp::Fetch({}, client, location))),
          control(renderer, controlMu,
                  {.emit =
                       [this](std::string_view type, json::Object fields) {
                           fields.Set("type", type);
                           events_.TryPush(std::move(fields));
                       },
                   .discard = [this](std::uint64_t query) { discarded = query; }},
                  timing) {
        // The loop starts in the constructor's body, when all members exist. The emit callback
        // uses `events_`, which is declared after `control`.
        tasks_.Spawn([this] { control.run(tasks_.context()); });
    }

    // The offer has to come first, because the load refers to the track only by the query under
    // which it was offered. Queries count from 1, so the second load of a connection has query 2.
    void Load(const SpeakerTrack& track, double position, bool playing, SpeakerAbilities abilities = {true, true}) {
        control.offer(++query_, track, abilities);
        control.handle({.action = "upnp-load", .query = query_, .playing = playing, .position = position});
    }

    // Seeks and pauses share one sequence, since the control ignores a gesture whose number has
    // been used already.
    void Seek(double position, bool playing) {
        control.handle({.action = "upnp-seek", .playing = playing, .position = position, .sequence = ++sequence_});
    }

    void Pause(bool paused) { control.handle({.action = "upnp-pause", .enabled = paused, .sequence = ++sequence_}); }

    /// Skips state reports. Any other event than the one waited for fails the test.
    json::Value Await(std::string_view type, const std::function<bool(const json::Value&)>& matches = {}) {
        // One deadline covers the whole wait, so a steady flow of state reports cannot prolong it.
        const CancelScope patience({}, kPatience);
        while (const auto event = events_.Pop(patience.context())) {
            const std::string& seen = (*event)["type"].Text();
            // A report that is returned here does not reach `lastState`, which holds the last one
            // that was skipped. An event of the right type that `matches` rejects is skipped if it
            // is a state report and otherwise fails the test.
            if (seen == type && (!matches || matches(*event))) {
                return *event;
            }
            if (seen != "upnp-state") {
                Abort("unexpected " + json::Encode(*event));
            }
            lastState = *event;
        }
        Abort("no " + std::string(type));
    }

    /// The first report that acknowledges the latest gesture.
    json::Value Synced() {
        return Await("upnp-state", [this](const json::Value& state) { return state["sequence"] == sequence_; });
    }

    /// The next event, if one has been sent already.
    std::optional<json::Value> Sent() { return events_.TryPop(); }

    // Waits until the control has ended, so whatever it sends on leaving, such as the final Stop,
    // has been sent when this returns.
    void Close() {
        tasks_.Cancel();
        tasks_.Wait();
    }

    upnp::Client client{{.statePoll = 10ms}};
    const upnp::Renderer renderer;
    std::mutex controlMu;
    SpeakerControl control;
    // Written by the control's task and read by the test.
    std::atomic<std::uint64_t> discarded = 0;
    json::Value lastState;

private:
    Queue<json::Value> events_;
    std::uint64_t query_ = 0;
    std::uint64_t sequence_ = 0;
    TaskGroup tasks_;
};

class ScriptedSpeaker : public testing::Test {
protected:
    /// Plays `track` from 10 s on. Nothing is polled unless a period is given, so that quirks meet the intended call.
    Connection& Playing(Duration pollPeriod = 1h, SpeakerAbilities abilities = {true, true}) {
        // Building a new connection destroys the one before, so a test may call this repeatedly,
        // but a reference from an earlier call is then no longer valid.
        connection_.emplace(peer.Location(), SpeakerTiming{.pollPeriod = pollPeriod, .farewell = kPatience});
        // A speaker that cannot seek has to start at 0, because starting at 10 s takes a seek.
        connection_->Load(track, abilities.seek ? 10 : 0, true, abilities);
        connection_->Await("upnp-playing");
        // Marks the end of the load's own commands, so that CommandsSinceLoad lists what came
        // after it.
        commandsOfLoad_ = peer.Commands().size();
        return *connection_;
    }

    std::vector<std::string> CommandsSinceLoad() const {
        const auto commands = peer.Commands();
        return {commands.begin() + commandsOfLoad_, commands.end()};
    }

    ScriptedRenderer peer;
    SpeakerTrack track{"http://host/a", "audio/mpeg", 96};

private:
    // Declared after `peer` and so destroyed before it, which leaves the renderer there to receive
    // the control's last commands.
    std::optional<Connection> connection_;
    std::size_t commandsOfLoad_ = 0;
};

TEST_F(ScriptedSpeaker, TenRapidSeeksSendOneSeek) {
    Connection& speaker = Playing();
    for (int position = 21; position <= 30; ++position) {
        speaker.Seek(position, true);
    }
    EXPECT_EQ(speaker.Synced()["paused"], false);
    // The nine targets from 21 to 29 s are overtaken and leave no trace. Play follows the seek
    // because the gestures asked for playing.
    EXPECT_THAT(CommandsSinceLoad(), ElementsAre("Pause", "Seek 00:00:30.000", "Play"));
}

TEST_F(ScriptedSpeaker, ASeekSurvivesAPauseAndStaleGesturesAndStopsShortOfTheEnd) {
    Connection& speaker = Playing();
    // The track lasts 96 s, and the target is cut to 0.1 s before its end: 95.9 s, sent as
    // 00:01:35.900.
    speaker.Seek(500, true);
    speaker.Pause(true);
    // Both gestures bypass Seek, so that `sequence_` stays at 2. The first repeats the number of
    // the pause, and the second has a new number but a negative position. If either took effect,
    // the speaker would not end up paused at the position of the first seek.
    speaker.control.handle({.action = "upnp-seek", .playing = true, .position = 5, .sequence = 2});
    speaker.control.handle({.action = "upnp-seek", .playing = true, .position = -1, .sequence = 3});
    EXPECT_EQ(speaker.Synced()["paused"], true);
    EXPECT_THAT(CommandsSinceLoad(), ElementsAre("Pause", "Seek 00:01:35.900"));
}

TEST_F(ScriptedSpeaker, ANewGestureCancelsThePrebufferOfTheOldOne) {
    // Shared with the callback, because the track belongs to the fixture and outlives this
    // function.
    const auto buffering = std::make_shared<std::atomic<bool>>();
    track.prepareSeek = [buffering](const Context& context, double seconds) {
        *buffering = true;
        // The prebuffer for 20 s would take an hour and any other none, so the test can go on only
        // if the newer seek cancels the context of the older one.
        return context.Sleep(seconds == 20 ? 1h : 0h);
    };
    Connection& speaker = Playing();
    speaker.Seek(20, false);
    ASSERT_TRUE(Eventually([&] { return buffering->load(); }));
    speaker.Seek(40, false);
    EXPECT_EQ(speaker.Synced()["position"], 40);
    // The target of 20 s is missing, since its seek would have been sent after the prebuffer.
    EXPECT_THAT(CommandsSinceLoad(), ElementsAre("Pause", "Seek 00:00:40.000"));
}

TEST_F(ScriptedSpeaker, ARefusedSeekBecomesAReload) {
    for (const char* fault : {"701", "501"}) {
        SCOPED_TRACE(fault);
        // The peer stays the same in both rounds and keeps recording, so each round counts from
        // its own load.
        Connection& speaker = Playing();
        peer.Next("Seek", {{"fault", fault}});
        speaker.Seek(40, true);
        speaker.Synced();
        EXPECT_THAT(CommandsSinceLoad(), ElementsAre("Pause", "Seek 00:00:40.000", "Stop",
                                                     "SetAVTransportURI http://host/a", "Seek 00:00:40.000", "Play"));
    }
}

TEST_F(ScriptedSpeaker, ASeekInAForgottenTrackIsSentAsItIsWhereTheReloadCannotSeek) {
    Connection& speaker = Playing();
    // Empties the speaker's track behind the control's back. The peer records this as the first
    // command of the list below.
    Must(speaker.renderer.Action({}, "SetAVTransportURI", {{"CurrentURI", ""}}));
    peer.Next("Seek", {{"fault", "710"}});
    speaker.Seek(40, false);
    EXPECT_EQ(speaker.Synced()["position"], 40);
    // The first Seek belongs to the reload and meets the fault. The second is the plain seek that
    // follows when the reload could not reach the position.
    EXPECT_THAT(CommandsSinceLoad(), ElementsAre("SetAVTransportURI", "Stop", "SetAVTransportURI http://host/a",
                                                 "Seek 00:00:40.000", "Seek 00:00:40.000"));
}

TEST_F(ScriptedSpeaker, AForgottenTrackIsOnlyPlayedWhereGettingBackToItsPositionTakesASeek) {
    Connection& speaker = Playing(1h, {.seek = false, .pause = true});
    Must(speaker.renderer.Action({}, "SetAVTransportURI", {{"CurrentURI", ""}}));
    // The speaker claims to be at 30 s. A reload would start from 0 and could not get back there
    // without seeking, so a plain Play is expected.
    peer.Next("GetPositionInfo", {{"values", json::Object{{"RelTime", "0:00:30.000"}}}});
    speaker.Pause(false);
    EXPECT_EQ(speaker.Synced()["paused"], false);
    EXPECT_THAT(CommandsSinceLoad(), ElementsAre("SetAVTransportURI", "Play"));
}

TEST_F(ScriptedSpeaker, AFailedGestureIsAcknowledgedAndDropped) {
    Connection& speaker = Playing(1h, {.seek = false, .pause = true});
    speaker.Seek(40, true);
    const json::Value error = speaker.Await("upnp-control-error");
    EXPECT_EQ(error["text"], "Could not synchronize the speaker: this speaker does not support seeking");
    // The acknowledgement is awaited after the error, and the pause that follows shows that the
    // failed seek does not stay in the way of later gestures.
    EXPECT_EQ(speaker.Synced()["paused"], false);
    speaker.Pause(true);
    EXPECT_EQ(speaker.Synced()["paused"], true);
}

TEST_F(ScriptedSpeaker, AGestureBeforeTheFirstLoadIsAppliedAfterIt) {
    Connection speaker(peer.Location(), {});
    speaker.Pause(true);
    // The load asks for playing, but the pause made before it has to win.
    speaker.Load(track, 10, true);
    speaker.Await("upnp-playing");
    EXPECT_EQ(speaker.Synced()["paused"], true);
}

TEST_F(ScriptedSpeaker, AFailedReplacementBringsThePreviousTrackBackIfItCan) {
    Connection& speaker = Playing();
    peer.Next("SetAVTransportURI", {{"fault", "714"}});
    speaker.Load({"http://host/b", "audio/wav", 96}, 10, true);
    EXPECT_EQ(speaker.Await("upnp-replacement-failed")["text"], "speaker SetAVTransportURI: Refused (UPnP 714)");
    // The first load was query 1, so the replacement that is given up is query 2.
    EXPECT_EQ(speaker.discarded, 2u);
    const upnp::State state = Must(speaker.renderer.State({}));
    EXPECT_TRUE(state.IsPlaying() && state.uri == track.url && state.position >= 10);

    // With two Stops failing in a row the previous track cannot be brought back either, so the
    // speaker itself is given up and not just the replacement.
    peer.Next("Stop", {{"status", 500}});
    peer.Next("Stop", {{"status", 500}});
    speaker.Load({"http://host/c", "audio/wav", 96}, 10, true);
    EXPECT_EQ(speaker.Await("upnp-failed")["text"],
              "Speaker stopped responding while changing audio. Returning to this Mac.");
}

TEST_F(ScriptedSpeaker, OnlyThreeFailedPollsInARowLoseTheSpeaker) {
    Connection& speaker = Playing(10ms);
    // Four polls fail here, but no three in a row. The paused state that is queued after them can
    // be reported only if the control is still polling.
    for (const int status : {500, 500, 200, 500, 500}) {
        peer.Next("GetTransportInfo", {{"status", status}});
    }
    peer.Next("GetTransportInfo", {{"values", json::Object{{"CurrentTransportState", "PAUSED_PLAYBACK"}}}});
    speaker.Await("upnp-state", [](const json::Value& state) { return state["paused"].IsTrue(); });

    // Two more than needed, in case a poll slips in between two of them.
    for (int failure = 0; failure < 5; ++failure) {
        peer.Next("GetTransportInfo", {{"status", 500}});
    }
    EXPECT_EQ(speaker.Await("upnp-failed")["text"], "Lost connection to the network speaker. Returning to this Mac.");
}

TEST_F(ScriptedSpeaker, ControlsNeverWaitForASpeakerThatHangs) {
    Connection& speaker = Playing();
    // One slow call holds up the speaker while the other commands pile up. At some point the
    // control has to refuse one with an error, as `handle` must not block its caller.
    peer.Next("SetVolume", {{"delay", 1000}});
    for (int command = 0; command < 34; ++command) {
        speaker.control.handle({.action = "upnp-volume", .index = 5});
    }
    EXPECT_EQ(speaker.Await("upnp-control-error")["text"], "Speaker is busy. Try the control again.");
}

TEST_F(ScriptedSpeaker, TakesNoControlOnceItHasFailed) {
    Connection speaker(peer.Location(), {});
    peer.Next("Stop", {{"fault", "501"}});
    speaker.Load(track, 10, true);
    EXPECT_EQ(speaker.Await("upnp-failed")["text"], "speaker Stop: Refused (UPnP 501)");
    // Taken after the failure. The number must still be the same after Close, so a failed control
    // does not even send a last Stop.
    const std::size_t commands = peer.Commands().size();

    speaker.Seek(20, true);
    speaker.Pause(true);
    speaker.Load(track, 0, true);
    // These are more commands than the 34 that make a hanging speaker report that it is busy, and
    // here none of them may cause an event.
    for (int command = 0; command < 40; ++command) {
        speaker.control.handle({.action = "upnp-volume", .index = 5});
    }
    EXPECT_EQ(speaker.Sent(), std::nullopt);
    speaker.Close();
    EXPECT_EQ(peer.Commands().size(), commands);
}

class RealSpeaker : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_LAN();
        // Both are optional because they are built after the check for the network, and the
        // connection needs the location of the running peer.
        peer.emplace();
        speaker.emplace(peer->Location(), SpeakerTiming{.pollPeriod = 100ms, .farewell = kPatience});
    }

    SpeakerTrack Track(const std::string& name) {
        MakeAudio(folder / name, 96);
        return {server.Url("/" + name), "audio/mpeg", 96};
    }

    void Load(const SpeakerTrack& track, double position, bool playing) {
        speaker->Load(track, position, playing);
        speaker->Await("upnp-playing");
    }

    /// A position that was only acknowledged does not count: the speaker has to be seen to play on from there.
    void ExpectPlayingOnFrom(double position) {
        EXPECT_EQ(Transport(), "PLAYING");
        const double first = Position();
        // The position has to move before it is compared, which a speaker that merely stores the
        // target would not manage.
        ASSERT_TRUE(Eventually([&] { return Position() != first; }));
        // Accepts from 1 s before to 9 s after the target: for 60 s that is 59 to 69 s.
        EXPECT_NEAR(Position(), position + 4, 5);
    }

    std::string Transport() { return peer->Ask("GetTransportInfo", "CurrentTransportState"); }
    double Position() { return upnp::ParseTime(peer->Ask("GetPositionInfo", "RelTime")); }

    TempFolder folder;
    Nginx server{folder.path()};
    std::optional<GMediaRender> peer;
    std::optional<Connection> speaker;
};

TEST_F(RealSpeaker, FollowsGesturesKeepsItsPlaceAcrossAReplacementAndIsStoppedAtTheEnd) {
    // Made before the first load, so that the time it takes to encode does not count as playing
    // time.
    const SpeakerTrack replacement = Track("b.wav");
    Load(Track("a.mp3"), 12.345, true);
    ExpectPlayingOnFrom(12.345);

    speaker->Seek(60, false);
    EXPECT_EQ(speaker->Synced()["position"], 60);
    EXPECT_EQ(Transport(), "PAUSED_PLAYBACK");
    speaker->control.handle({.action = "upnp-volume", .index = 17});
    speaker->Await("upnp-state", [](const json::Value& state) { return state["volume"] == 17; });
    EXPECT_EQ(peer->Ask("GetVolume", "CurrentVolume"), "17");

    // The replacement is loaded paused at 60 s, so the gesture after it has to resume there and
    // not at the start.
    Load(replacement, 60, false);
    speaker->Pause(false);
    speaker->Synced();
    EXPECT_EQ(peer->Ask("GetPositionInfo", "TrackURI"), replacement.url);
    ExpectPlayingOnFrom(60);

    speaker->Close();
    EXPECT_EQ(Transport(), "STOPPED");
}

TEST_F(RealSpeaker, ReportsTheEndOnceAndCanBePlayedAgain) {
    // Starts 2 s before the end of the 96 s track, so the end comes soon.
    Load(Track("a.mp3"), 94, true);
    const auto isEnd = [](const json::Value& state) { return state["ended"].IsTrue(); };
    EXPECT_EQ(speaker->Await("upnp-state", isEnd)["position"], 96);
    // The report after the end must not repeat it, or a listener would handle the end twice.
    EXPECT_FALSE(isEnd(speaker->Await("upnp-state")));

    speaker->Seek(93, true);
    speaker->Synced();
    EXPECT_GT(Position(), 90);
    speaker->Await("upnp-state", isEnd);

    // Resuming after the end has no place to go on from, so the track starts again at 0.
    speaker->Pause(false);
    speaker->Synced();
    ExpectPlayingOnFrom(0);
}

TEST_F(RealSpeaker, LeavesAStrangersTrackPlaying) {
    const SpeakerTrack strangers = Track("b.mp3");
    Load(Track("a.mp3"), 30, true);
    // Loads another track past the control, as a second controller in the network would.
    Must(upnp::Load({}, speaker->renderer, {.url = strangers.url, .contentType = strangers.contentType}));
    EXPECT_EQ(speaker->Await("upnp-failed")["text"], "The speaker switched to another source. Returning to this Mac.");
    // The last report has to hold a position in the control's own track, between 29 and 39 s, and
    // not one in the stranger's.
    EXPECT_NEAR(speaker->lastState["position"].Number(), 34, 5);
    speaker->Close();
    // Closing stops the speaker when it plays the control's track, as another test shows, but must
    // leave this one alone.
    EXPECT_EQ(Transport(), "PLAYING");
}

TEST_F(RealSpeaker, ReportsItsDeathAfterItsLastPosition) {
    Load(Track("a.mp3"), 30, true);
    // A killed process cannot say goodbye, so the loss has to be noticed from calls that fail.
    peer->peer().Signal(SIGKILL);
    EXPECT_EQ(speaker->Await("upnp-failed")["text"], "Lost connection to the network speaker. Returning to this Mac.");
    EXPECT_NEAR(speaker->lastState["position"].Number(), 34, 5);
}

}  // namespace
}  // namespace tovrel::app
