/*
 * Drives the speaker output without a speaker: the tests call its controls, feed it reports
 * through `receive`, and look at the actions it hands to `send` and at its stop callback. Controls
 * sent after loading carry rising sequence numbers and a report carries one back, which is how
 * outdated reports are told apart. `Playing` takes a test past loading, so its own first control
 * is number 1.
 */
#include "native/outputs/TovrelSpeakerOutput.h"

#include <gmock/gmock.h>

#include <cmath>

#include "native/Offscreen.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

using testing::ElementsAre;

/// A speaker output whose actions are kept, as the controller would send them.
class SpeakerOutputTest : public testing::Test {
protected:
    SpeakerOutputTest() {
        output.send = [this](const QJsonObject& action) { sent.push_back(action); };
        output.callbacks.onStop = [this](bool returning, double position, bool paused, const QString& error) {
            stops.push_back({returning, position, paused, error});
        };
    }

    /// Ready, loaded at `position` and playing, as the speaker reports it.
    void Playing(double position) {
        output.setPresentationDuration(96);
        output.prepareURL({});
        output.startAt(position, false);
        output.receive(Event({{"type", "upnp-playing"}}));
        Report(0, position, false);
        // Drops the load action, so that a test sees only what it causes itself.
        sent.clear();
    }

    void Report(qint64 sequence, double position, bool paused, bool ended = false, int volume = 40) {
        output.receive(Event({{"type", "upnp-state"},
                              {"sequence", sequence},
                              {"position", position},
                              {"duration", 96},
                              {"paused", paused},
                              {"ended", ended},
                              {"volume", volume}}));
    }

    /// Each sent action as its name and its one key of interest.
    std::vector<std::string> Sent() const {
        // A first control that seeks to 30 reads "upnp-seek 30 #1". Values follow the order of the
        // key list, and the number is added only where the action has one, which a load does not.
        std::vector<std::string> names;
        for (const QJsonObject& action : sent) {
            QString line = action["action"].toString();
            for (const char* key : {"position", "enabled", "index", "text"}) {
                if (action.contains(key)) {
                    line += " " + action[key].toVariant().toString();
                }
            }
            if (action.contains("sequence")) {
                line += " #" + QString::number(action["sequence"].toInteger());
            }
            names.push_back(line.toStdString());
        }
        return names;
    }

    struct Stop {
        bool returning;
        double position;
        bool paused;
        QString error;
    };

    // Qt widgets need the application object first, and the output is built on `nowPlaying`, so
    // these members must keep their order.
    QApplication application_ = offscreenApplication();
    NowPlaying nowPlaying;
    TovrelSpeakerOutput output{nowPlaying};
    std::vector<QJsonObject> sent;
    std::vector<Stop> stops;
};

TEST_F(SpeakerOutputTest, SendsNoControlBeforeItIsReadyAndLoadsWithTheTitle) {
    // Both calls are dropped, not kept for later: the first action below is the load.
    output.seekTo(10);
    output.setPlaybackPaused(false);
    EXPECT_TRUE(sent.empty());

    output.prepareURL({});
    output.startAt(12.5, true);
    output.setMediaTitle("");
    output.startAt(3, false);
    EXPECT_THAT(Sent(), ElementsAre("upnp-load 12.5 Audio", "upnp-load 3 "));
    // `startAt` is told whether to start paused and the action says whether to play, so true
    // becomes false.
    EXPECT_EQ(sent[0]["playing"], false);
    EXPECT_EQ(sent[0]["replace"], false);
}

TEST_F(SpeakerOutputTest, IgnoresReportsThatPredateTheLatestControlButTheirVolume) {
    Playing(20);
    output.seekTo(30);
    output.seekTo(40);
    // The latest control is number 2, so this report describes the time before the seek to 40. Its
    // position is dropped and the output keeps waiting, but its volume of 23 is taken.
    Report(1, 21, false, false, 23);
    EXPECT_EQ(output.position(), 40);
    EXPECT_TRUE(output.waitingForBuffer());
    EXPECT_EQ(output.volume.value(), 23);
    EXPECT_TRUE(output.volume.isEnabled());

    Report(2, 40.5, false);
    EXPECT_FALSE(output.waitingForBuffer());
    // The tolerance leaves room for the position running on since the report.
    EXPECT_NEAR(output.position(), 40.5, 0.1);
    // A volume of -1 disables the volume control.
    Report(2, 41, false, false, -1);
    EXPECT_FALSE(output.volume.isEnabled());
}

TEST_F(SpeakerOutputTest, KeepsSeeksWithinTheTrackAndResumesAfterTheEndFromTheStart) {
    Playing(20);
    // The track lasts 96 seconds and a seek stops 0.1 short of that, so 500 becomes 95.9, and -3
    // becomes 0.
    output.seekTo(500);
    output.seekTo(-3);
    // This sends nothing: the seek numbered 3 below comes from the resume, which goes back to 0
    // before it unpauses. Number 2 is thus still the latest control, and the report of the end is
    // current.
    output.seekTo(std::nan(""));
    Report(2, 95, true, true);
    ASSERT_TRUE(nowPlaying.info());
    EXPECT_EQ(nowPlaying.info()->state, NowPlayingInfo::State::Stopped) << "the end, not a pause";
    output.setPlaybackPaused(false);
    EXPECT_THAT(Sent(), ElementsAre("upnp-seek 95.9 #1", "upnp-seek 0 #2", "upnp-seek 0 #3", "upnp-pause false #4"));
}

TEST_F(SpeakerOutputTest, CarriesThePositionOnNoFurtherThanTheEndAndHandsBackTheLastReport) {
    Playing(94.5);
    // No further report arrives here; the output moves the position on from 94.5 by itself.
    EXPECT_TRUE(Eventually([&] { return output.position() > 94.6; }));
    EXPECT_LE(output.position(), 96);
    ASSERT_TRUE(nowPlaying.info());
    EXPECT_EQ(nowPlaying.info()->title, "Audio");
    EXPECT_EQ(nowPlaying.info()->artist, "Tovrel");
    EXPECT_EQ(nowPlaying.info()->state, NowPlayingInfo::State::Playing);

    output.receive(Event({{"type", "upnp-failed"}, {"text", "Lost connection to the network speaker."}}));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].returning);
    // The position handed back is the last one reported, not the one carried on past 94.6.
    EXPECT_EQ(stops[0].position, 94.5);
    EXPECT_EQ(stops[0].error, "Lost connection to the network speaker.");
    EXPECT_FALSE(nowPlaying.info());

    // Once stopped, neither call reports a second stop or sends an action.
    output.stopReturningToLocal(true);
    output.setPlaybackPaused(true);
    EXPECT_EQ(stops.size(), 1u);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SpeakerOutputTest, EndsWithoutAReturnBeforeItPlays) {
    output.back.click();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_FALSE(stops[0].returning);
}

TEST_F(SpeakerOutputTest, TheDesktopsMediaControlsActOnTheSpeakerUntilItStops) {
    const auto commanded = [&](RemoteCommand command, double seconds = 0) {
        sent.clear();
        EXPECT_TRUE(nowPlaying.command(command, seconds));
        // Events are handled before the list is read, so that an action sent by way of the event
        // loop is in it.
        QApplication::processEvents();
        return Sent();
    };
    output.setPresentationDuration(96);
    output.prepareURL({});
    output.startAt(20, false);
    EXPECT_FALSE(nowPlaying.command(RemoteCommand::Pause)) << "taken while the speaker still loads";

    output.receive(Event({{"type", "upnp-playing"}}));
    Report(0, 20, false);
    EXPECT_THAT(commanded(RemoteCommand::Pause), ElementsAre("upnp-pause true #1"));
    Report(1, 21, true);
    // The toggle goes by the reported state: the speaker was just reported paused, so it sends
    // false.
    EXPECT_THAT(commanded(RemoteCommand::TogglePlayPause), ElementsAre("upnp-pause false #2"));
    EXPECT_THAT(commanded(RemoteCommand::ChangePosition, 42), ElementsAre("upnp-seek 42 #3"));
    // The command is accepted, yet no action goes to the speaker through `send`.
    EXPECT_THAT(commanded(RemoteCommand::Stop), ElementsAre());

    output.stopReturningToLocal(false);
    EXPECT_FALSE(nowPlaying.command(RemoteCommand::Play));
}

}  // namespace
}  // namespace tovrel::native
