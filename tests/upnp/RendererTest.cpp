/*
 * Tests single Renderer calls against a scripted peer: each queued quirk shapes the answer to one
 * action, and the test checks the value or the error that comes back. Errors matter as much as
 * values here, since callers have to tell a refused seek or an unreadable volume from other
 * failures.
 */
#include "upnp/Renderer.h"

#include <gmock/gmock.h>

#include "support/Test.h"
#include "support/peers/ScriptedRenderer.h"

namespace tovrel::upnp {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

class RendererTest : public testing::Test {
protected:
    ScriptedRenderer peer;
    Client client;
    const Renderer renderer{client, Must(Fetch({}, client, peer.Location()))};
};

TEST_F(RendererTest, SaysWhatIsWrongWithAnAnswer) {
    // A fault counts even with status 200, as the 711 case shows. Not every fault is a seek
    // refusal: 402 is reported in the same words, yet IsSeekRefusal must be false for it.
    const struct {
        json::Object quirk;
        const char* errorStart;
        bool refusal;
    } cases[] = {
        {{{"fault", "701"}}, "speaker Seek: Refused (UPnP 701)", true},
        {{{"fault", "711"}, {"status", 200}}, "speaker Seek: Refused (UPnP 711)", true},
        {{{"fault", "402"}}, "speaker Seek: Refused (UPnP 402)", false},
        {{{"status", 500}}, "speaker Seek HTTP 500", false},
        {{{"status", 404}, {"body", "not here"}}, "speaker Seek HTTP 404", false},
        {{{"body", "<s:Envelope><s:Body>"}}, "invalid speaker response: ", false},
        {{{"padding", kMiB}}, "speaker response too large", false},
        {{{"status", 307}, {"location", "/elsewhere"}},
         "speaker Seek connection failed: speaker redirects are not supported",
         false},
    };
    for (const auto& [quirk, errorStart, refusal] : cases) {
        peer.Next("Seek", quirk);
        const auto sought = renderer.Seek({}, 1);
        // Only the start is compared, because the parser's own message may follow. The check is
        // fatal since the next line reads the error, which exists only if the call failed.
        ASSERT_THAT(ErrorText(sought), StartsWith(errorStart));
        EXPECT_EQ(IsSeekRefusal(sought.error()), refusal) << errorStart;
    }
}

TEST_F(RendererTest, GivesUpOnADeviceThatNeverAnswers) {
    // The answer takes 1000 ms against a limit of 100 ms. Reusing the known device means the hasty
    // client has no description to fetch.
    Client hasty({.exchange = 100ms});
    peer.Next("Play", {{"delay", 1000}});
    EXPECT_EQ(ErrorText(Renderer(hasty, renderer.device()).Play({})),
              "speaker Play connection failed: context deadline exceeded");
}

TEST_F(RendererTest, ListsOnlyFormatsThatArePlayedOverHttp) {
    const auto formatsOf = [&](const char* sink) {
        peer.Next("GetProtocolInfo", {{"values", json::Object{{"Sink", sink}}}});
        return renderer.Formats({});
    };
    // The first entry is put in lower case and may have a colon in its last field. The rtsp entry
    // is dropped for its protocol and audio/x for its missing fourth field, while the wildcard
    // stays.
    EXPECT_THAT(Must(formatsOf("HTTP-GET:*:Audio/FLAC:a:b,rtsp:*:audio/wav:*,http-get:*:audio/x,http-get:*:*:*")),
                ElementsAre("audio/flac", "*"));
    // The leading space spoils the only entry, and an empty result is an error, not an empty list.
    EXPECT_EQ(ErrorText(formatsOf(" http-get:*:audio/mpeg:*")), "speaker advertises no HTTP audio formats");
}

TEST_F(RendererTest, ClampsTheVolumeAndTellsAnUnreadableOneFromAFailedCall) {
    Must(renderer.SetVolume({}, -3));
    Must(renderer.SetVolume({}, 150));
    EXPECT_THAT(peer.Commands(), ElementsAre("SetVolume 0", "SetVolume 100"));

    // Queued in the order the loop expects: first a successful answer that is no number, then a
    // fault. Only the former may carry UnreadableVolume.
    peer.Next("GetVolume", {{"values", json::Object{{"CurrentVolume", "loud"}}}});
    peer.Next("GetVolume", {{"fault", "501"}});
    for (const bool unreadable : {true, false}) {
        const auto volume = renderer.Volume({});
        ASSERT_FALSE(volume);
        EXPECT_EQ(volume.error().As<UnreadableVolume>() != nullptr, unreadable);
    }

    // Clearing the rendering part of a copy leaves the device without the service that Volume
    // needs.
    Device fixedVolume = renderer.device();
    fixedVolume.rendering = {};
    EXPECT_EQ(ErrorText(Renderer(client, fixedVolume).Volume({})), "speaker does not provide this service");
}

}  // namespace
}  // namespace tovrel::upnp
