/*
 * Tests how a speaker output is prepared, replaced and given up, with the test itself in the place
 * of the back end. Actions that the interface sends are collected in a list, and Answer() feeds
 * the events a back end would send into the controller. Requests and answers are matched by their
 * query number, which grows with each new preparation, so a test has to answer with the number of
 * the request it means.
 */
#include "native/outputs/Outputs.h"

#include <QJsonDocument>
#include <clocale>

#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "native/outputs/TovrelSpeakerOutput.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

/// The interface off screen with a real player, and the actions that it sends instead of a back end.
class OutputsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createQuietPlayer(ui().player));
        SetHandler([this](std::string_view text) {
            sent.push_back(QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).object());
        });
        ui().playback.receivePlay(Event({{"session", "s1"},
                                         {"url", QString::fromStdString(MakeAudio(home / "song.mp3", 30))},
                                         {"name", "song.mp3"}}));
        // The outputs are tried only once the song is loaded and known to have no picture.
        ASSERT_TRUE(settles([&] { return ui().playback.loaded() && ui().playback.audioOnly(); }));
    }

    // The handler holds a pointer to this fixture, and the list it fills is destroyed before the
    // controller is, so it has to go first.
    void TearDown() override { SetHandler({}); }

    Components& ui() { return controller.components(); }
    Outputs& outputs() { return ui().outputs; }

    /// The last action of that name.
    QJsonObject Last(const QString& name) const {
        for (auto action = sent.rbegin(); action != sent.rend(); ++action) {
            if ((*action)["action"] == name) {
                return *action;
            }
        }
        // With no such action the fields of the empty object are undefined, so a comparison with
        // an expected value fails instead of crashing.
        return {};
    }

    // Adds the session and the output's own ID, so a speaker output must exist when this is
    // called.
    void Answer(QJsonObject event) {
        event["session"] = "s1";
        event["output"] = outputs().speakerOutput()->outputID();
        controller.receive(Event(event));
    }

    QApplication application = offscreenApplication();
    const TempFolder home;
    TovrelController controller;
    std::vector<QJsonObject> sent;
};

// The change overtakes request 1 with request 2, so the answer to 1 is ignored and the answer to 2
// both makes the speaker ready and settles the equalizer.
TEST_F(OutputsTest, AnEqualizerChangeWhileTheSpeakerPreparesEndsWithItsFirstPresentation) {
    outputs().beginRemoteOutput(outputs().makeSpeakerOutput("uuid:kitchen", "Kitchen"));
    EXPECT_EQ(Last("upnp-prepare")["item"], "uuid:kitchen");
    EXPECT_EQ(Last("upnp-prepare")["query"], 1);

    outputs().refreshAirPlayEqualizer();
    EXPECT_TRUE(outputs().airplayEQPending());
    EXPECT_EQ(Last("upnp-prepare")["replace"], true);
    EXPECT_EQ(Last("upnp-prepare")["query"], 2);

    Answer({{"type", "upnp-ready"}, {"query", 1}, {"url", "http://speaker/a"}, {"duration", 30}});
    EXPECT_FALSE(outputs().speakerOutput()->ready());  // an answer to the overtaken request
    Answer({{"type", "upnp-ready"}, {"query", 2}, {"replace", true}, {"url", "http://speaker/b"}, {"duration", 30}});
    EXPECT_FALSE(outputs().airplayEQPending());
    EXPECT_EQ(ui().equalizer.remoteState(), Equalizer::RemoteState::Applied);
    EXPECT_TRUE(ui().playback.usingAirPlay());
    EXPECT_EQ(Last("upnp-load")["query"], 2);
    // Request 2 was sent as a replacement, but the speaker had presented nothing yet, so it is
    // loaded as a first presentation.
    EXPECT_EQ(Last("upnp-load")["replace"], false);
}

// Query 1 plays and query 2 is replacing it when the equalizer changes twice more. Both changes
// wait for the commit of 2 and are then met by the single request 3.
TEST_F(OutputsTest, AChangeDuringAReplacementPreparesOnceMoreAfterTheCommit) {
    outputs().beginRemoteOutput(outputs().makeSpeakerOutput("uuid:kitchen", "Kitchen"));
    Answer({{"type", "upnp-ready"}, {"query", 1}, {"url", "http://speaker/a"}, {"duration", 30}});
    Answer({{"type", "upnp-playing"}, {"query", 1}});

    outputs().refreshAirPlayEqualizer();
    Answer({{"type", "upnp-ready"}, {"query", 2}, {"replace", true}, {"url", "http://speaker/b"}, {"duration", 30}});
    EXPECT_EQ(Last("upnp-load")["replace"], true);
    ASSERT_TRUE(outputs().speakerOutput()->replacementSeeking());
    outputs().refreshAirPlayEqualizer();
    outputs().refreshAirPlayEqualizer();
    // Counted after both changes, so what is compared below is only what the commit sets off. An
    // index stays valid while the list grows, which an iterator might not.
    const auto before = sent.size();

    Answer({{"type", "upnp-playing"}, {"query", 2}, {"replace", true}});
    std::vector<QString> after;
    for (auto action = sent.begin() + qsizetype(before); action != sent.end(); ++action) {
        after.push_back((*action)["action"].toString() + " " + QString::number((*action)["query"].toInteger()));
    }
    EXPECT_EQ(after, (std::vector<QString>{"upnp-commit 2", "upnp-prepare 3"}));
    // Request 3 has not been answered yet.
    EXPECT_TRUE(outputs().airplayEQPending());
}

TEST_F(OutputsTest, AFailedSpeakerReturnsHereAtItsPositionAndStillSendsItsStop) {
    outputs().beginRemoteOutput(outputs().makeSpeakerOutput("uuid:kitchen", "Kitchen"));
    Answer({{"type", "upnp-ready"}, {"query", 1}, {"url", "http://speaker/a"}, {"duration", 30}});
    // The last state the speaker reports, paused at 7.5 seconds, is what the local player has to
    // take over after the failure.
    Answer({{"type", "upnp-state"}, {"position", 7.5}, {"duration", 30}, {"paused", true}, {"volume", 10}});
    Answer({{"type", "upnp-failed"}, {"text", "Speaker is unavailable. Returning to this Mac."}});
    EXPECT_FALSE(outputs().current());
    EXPECT_FALSE(ui().playback.usingAirPlay());
    // The output is gone by now, yet its stop still carries the session and query it was playing
    // under.
    EXPECT_EQ(Last("upnp-stop")["session"], "s1");
    EXPECT_EQ(Last("upnp-stop")["query"], 1);
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - 7.5) < 0.3; }));
    EXPECT_TRUE(ui().playback.paused());
}

}  // namespace
}  // namespace tovrel::native
