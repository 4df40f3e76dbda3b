/*
 * Sends equalizer messages and checks the events that answer them, along with the presets left on
 * disk. Three tests go through a whole TestApp and look at .tovrel-eq in its home folder, where
 * the settings survive a restart. The last one builds an Equalizer directly, because its event
 * handler has to hold up the worker while the queue fills. Query numbers rise within a test,
 * except where a stale one is sent on purpose.
 */
#include "app/Equalizer.h"

#include <latch>

#include "equalizer/Preset.h"
#include "support/Test.h"
#include "support/app/TestApp.h"

namespace tovrel::app {
namespace {

// The preamp tells one value from another. A third has no exact decimal form, so comparisons after
// a round trip also show that no digits were lost.
equalizer::Settings WithPreamp(double preamp) {
    return {.enabled = true, .preamp = preamp, .points = {{equalizer::Kind::Notch, 20000, 0, 1.0 / 3}}};
}

const json::Value kFlat = equalizer::Settings{.enabled = true};

TEST(EqualizerState, LastEditBeforeQuittingIsThereAtTheNextStart) {
    const TempFolder home;
    {
        TestApp first(home.path());
        first.Send("equalizer-get");
        first.Await("equalizer", {{"settings", kFlat}, {"filter", ""}, {"apply", true}});
        for (int query = 1; query <= 10; ++query) {
            first.Send("equalizer-set", {{"query", query}, {"equalizer", WithPreamp(-query)}});
        }
        // The newest query, but a preview is not kept: the second app has to start with -10 from
        // the last set, not with 5.
        first.Send("equalizer-preview", {{"query", 11}, {"equalizer", WithPreamp(5)}});
        // Closes without waiting for any answer, so the edits still queued have to be handled and
        // written on the way out.
        first.app().Close();
        EXPECT_TRUE(first.Await("equalizer", {{"settings", WithPreamp(5)}, {"apply", false}})["filter"].IsNull());
    }
    TestApp second(home.path());
    second.Send("equalizer-get", {{"sample_rate", 44100}});
    const json::Value state = second.Await("equalizer", {{"settings", WithPreamp(-10)}});
    EXPECT_EQ(state["filter"], WithPreamp(-10).Filter(44100));
    // This is 0.45 times the sample rate in the request: 0.45 × 44100 = 19845.
    EXPECT_EQ(state["curve"]["maximum_frequency"], 19845);
}

TEST(EqualizerState, SavesPresetsAndAutosavesWhatItLoads) {
    const TempFolder home;
    TestApp app(home.path());
    app.Send("equalizer-set", {{"query", 1}, {"equalizer", WithPreamp(1)}});
    app.Send("equalizer-preview", {{"query", 2}, {"equalizer", WithPreamp(2)}});
    app.Send("equalizer-save", {{"query", 3}, {"path", home / "mine"}});
    app.Await("status", {{"text", "Equalizer preset saved"}});
    // Saving takes the settings of query 1, not the preview of query 2 that came after them.
    EXPECT_EQ(Must(equalizer::Load(home / "mine")), WithPreamp(1));

    Must(equalizer::Save(home / "other", WithPreamp(4)));
    app.Send("equalizer-load", {{"query", 4}, {"path", home / "other"}});
    app.Await("equalizer", {{"query", 4}, {"settings", WithPreamp(4)}, {"apply", true}});
    // The event may arrive before the file is written, so the file is polled; a missing or
    // unreadable one counts as preamp 0 and the wait goes on.
    EXPECT_TRUE(
        Eventually([&] { return equalizer::Load(home / ".tovrel-eq").value_or(WithPreamp(0)) == WithPreamp(4); }));
}

TEST(EqualizerState, BadOrStaleInputLeavesTheSettingsAsTheyWere) {
    const char* const kMalformed = "Invalid or unsupported Tovrel equalizer preset";
    const TempFolder home;
    home.Write(".tovrel-eq", "foreign");
    TestApp app(home.path());
    app.Await("error", {{"text", kMalformed}});

    app.Send("equalizer-set", {{"query", 5}, {"equalizer", WithPreamp(99)}});
    app.Await("error", {{"text", "Invalid equalizer size or output gain"}});
    // Query 4 is older than 5, so it is dropped without an event although its settings are valid.
    // The refused query 5 still counts as the newest.
    app.Send("equalizer-set", {{"query", 4}, {"equalizer", WithPreamp(1)}});
    const std::string cut = Must(equalizer::Encode(WithPreamp(2))).substr(0, 30);
    app.Send("equalizer-load", {{"query", 6}, {"path", home.Write("cut", cut)}});
    app.Await("error", {{"text", kMalformed}});

    app.app().Close();
    // Counted after Close, when no late event can follow. The one answer belongs to the failed
    // load and carries the unchanged settings.
    ASSERT_EQ(app.All("equalizer").size(), 1u);
    app.Await("equalizer", {{"query", 6}, {"settings", kFlat}});
    EXPECT_EQ(home.Read(".tovrel-eq"), "foreign");
}

TEST(EqualizerState, BehindABusyWorkerPreviewsCollapseAndTheQueueIsBounded) {
    const TempFolder home;
    EventLog log;
    std::latch proceed(1);
    const Events events([&](const json::Value& event) {
        // Logged before the wait, or the test could not see that query 1 has been reached.
        log.Add(event);
        if (event["query"] == 1) {
            proceed.wait();
        }
    });
    Equalizer state(events, home.path());
    state.enqueueEqualizer({.action = "equalizer-get", .query = 1});
    // Once this event is there, the worker is stuck in the handler and everything sent below stays
    // in the queue.
    log.Await("equalizer");
    // Queries 2 to 256 are 255 gets, and the 44 previews from 257 to 300 share one place, which
    // makes 256 waiting. The set with query 301 is one too many.
    for (std::uint64_t query = 2; query <= 300; ++query) {
        const char* action = query <= 256 ? "equalizer-get" : "equalizer-preview";
        state.enqueueEqualizer({.action = action, .query = query, .equalizer = WithPreamp(1)});
    }
    EXPECT_TRUE(log.All("error").empty());
    state.enqueueEqualizer({.action = "equalizer-set", .query = 301, .equalizer = WithPreamp(1)});
    // The latch has to open before closing, since the held handler would otherwise keep the worker
    // from finishing.
    proceed.count_down();
    state.closeEqualizer();

    log.Await("error", {{"text", "Equalizer is busy; please try again"}});
    // One answer for query 1, 255 for the other gets and one for the previews, of which the
    // newest, 300, is left.
    EXPECT_EQ(log.All("equalizer").size(), 257u);
    EXPECT_EQ(log.All("equalizer").back()["query"], 300);
}

}  // namespace
}  // namespace tovrel::app
