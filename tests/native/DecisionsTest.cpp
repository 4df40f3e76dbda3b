/*
 * Checks choices of the native code that can be told from plain values: what to open, how to shape
 * a window, how to word a time or a size, which subtitle track to take. Most tests walk a table of
 * inputs and expected results, and print the input of a row that fails. No test here starts a
 * player or shows a window, and none leaves state for another.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QMimeData>
#include <cmath>

#include "native/LaunchOptions.h"
#include "native/browser/Entry.h"
#include "native/desktop/StreamPlayer.h"
#include "native/player/Player.h"
#include "native/player/TimeText.h"
#include "native/window/OpenTarget.h"
#include "native/window/WindowFit.h"

namespace tovrel::native {
namespace {

// A count of 1 in `opens` turns the answer for `initial` from true to false, while `smoke` stays
// true. With neither set there is nothing to open, even at 0.
TEST(LaunchTarget, GivesWayToAHandOverUnlessASelfTestNamedIt) {
    const struct {
        LaunchOptions launch;
        quint64 opens;
        bool opened;
    } cases[] = {
        {{}, 0, false},
        {{.initial = "/a.mkv"}, 0, true},
        {{.initial = "/a.mkv"}, 1, false},
        {{.smoke = "/a.mkv"}, 0, true},
        {{.smoke = "/a.mkv"}, 1, true},
    };
    for (const auto& [launch, opens, opened] : cases) {
        EXPECT_EQ(OpensLaunchTarget(launch, opens), opened) << launch.smoke.toStdString() << " " << opens;
    }
}

// An empty expected target means that the text is refused. An escape that is already there, such
// as %7e, stays as written while a bare space becomes %20. The last row is 65,537 characters long
// and is refused although trimming would leave only "/a", so the length counts before the trim.
TEST(OpenTarget, AcceptsPathsAndLinksAndNothingElse) {
    const std::pair<QString, QString> cases[] = {
        {"  ~/a/../b.mkv\n", QDir::homePath() + "/b.mkv"},
        {"file://LOCALHOST/a%20b.mkv", "/a b.mkv"},
        {"https://example.com/a b?sig=%7e%2F", "https://example.com/a%20b?sig=%7e%2F"},
        {"magnet:?xt=urn:btih:00", "magnet:?xt=urn:btih:00"},
        {"/a\tb", ""},
        {"file://other/a", ""},
        {"file:///a?", ""},
        {"https:///a", ""},
        {"magnet:", ""},
        {"ftp://example.com/a", ""},
        {"/a" + QString(65535, ' '), ""},
    };
    for (const auto& [text, target] : cases) {
        EXPECT_EQ(TovrelOpenTarget(text).toStdString(), target.toStdString()) << text.trimmed().toStdString();
    }
}

TEST(OpenTarget, TakesOneTargetForEachLineOnlyForAPlaylist) {
    QMimeData pasteboard;
    // Half of these 6,000 lines are valid. The playlist leaves out the others and stops at 2,000
    // of the 3,000 targets.
    pasteboard.setText(QString("/a.mkv\nnonsense\n").repeated(3000));
    EXPECT_EQ(TovrelPlaylistTargetsFromPasteboard(&pasteboard), QStringList(2000, "/a.mkv"));
    // The same text gives no single target, not even its first valid line.
    EXPECT_TRUE(TovrelOpenTargetFromPasteboard(&pasteboard).isEmpty());
}

TEST(WindowFit, GivesTheVideoItsShapeWithinTheLimits) {
    const QRect frame(100, 100, 800, 600);
    // At 16:9 the width of 800 gives a height of 450. The shapes asked for as 4 and 0.25 come out
    // as 2.5 (800 by 320) and 0.5 (500 by 1000), the latter centred on the old middle, x = 500. In
    // the row with a 500 by 500 video, the 300 by 100 around it is kept: 500 / 2 + 100 = 350. NaN
    // leaves the frame alone.
    const struct {
        double aspect;
        QSize video;
        QRect fitted;
    } cases[] = {
        {16.0 / 9, {800, 600}, {100, 100, 800, 450}},
        {4, {800, 600}, {100, 100, 800, 320}},
        {0.25, {800, 600}, {250, 0, 500, 1000}},
        {2, {500, 500}, {100, 100, 800, 350}},
        {NAN, {800, 600}, frame},
    };
    for (const auto& [aspect, video, fitted] : cases) {
        const WindowFit fit{frame, video, {480, 270}, {0, 0, 1600, 1000}, aspect, static_cast<double>(video.width())};
        EXPECT_EQ(fittedFrame(fit), fitted) << aspect;
    }
    // A quarter turn swaps the sides, so 200 by 100 counts as 100 by 200.
    EXPECT_EQ(displayAspect({{"dw", 200}, {"dh", 100}, {"rotate", 270}}), 0.5);
}

TEST(Entry, TellsItsKindSizeAndPlace) {
    // One byte short of a megabyte is cut to 1023 KB, not rounded up to 1024.
    EXPECT_EQ(detailText({.name = "a.mkv", .size = 1048575}), "MKV  ·  1023 KB");
    EXPECT_EQ(detailText({.name = "a", .size = 1048576}), "  ·  1.0 MB");
    EXPECT_EQ(detailText({.name = "a.b.ts", .size = 1073741824}), "TS  ·  1.0 GB");
    EXPECT_EQ(subfolderOf({.path = "/films/sub/deeper/a.mkv"}, "/films"), "sub/deeper");
    EXPECT_EQ(subfolderOf({.path = "/a.mkv"}, "/"), "");
    // The root is its own parent, so going up ends there.
    EXPECT_EQ(parentFolder("/"), "/");
}

TEST(TimeText, TruncatesAndSurvivesNonsense) {
    const std::pair<double, const char*> cases[] = {{59.9, "0:59"}, {3725, "1:02:05"}, {-5, "0:00"}, {NAN, "0:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(TovrelTimeText(seconds).toStdString(), text);
    }
}

TEST(StreamPlayer, PicksTheSubtitleOptionOfTheIndex) {
    const auto track = [](qlonglong id, const char* type, bool forced) {
        return QVariantMap{{"id", id}, {"type", type}, {"forced", forced}};
    };
    // Ids repeat between types, so an id alone does not name a subtitle. The index counts only the
    // options, here ids 2 and 3: index 0 gives 2, index 1 gives 3, and index 2 is past the end.
    const QVariantList mixed{track(1, "video", false), track(1, "sub", true), track(2, "sub", false),
                             track(1, "audio", false), track(3, "sub", false)};
    const QVariantList forcedOnly{track(1, "sub", true), track(2, "sub", true)};
    const struct {
        QVariantList list;
        int index;
        bool fallBack;
        std::optional<qlonglong> shown;
    } cases[] = {
        {mixed, 0, true, 2},  // forced-only tracks are no options
        {mixed, 1, true, 3},
        {mixed, 2, true, std::nullopt},
        {mixed, -1, true, std::nullopt},
        {forcedOnly, 1, true, 2},  // unless every track is forced
        {forcedOnly, 0, false, std::nullopt},
        {{}, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subtitleTrack(c.list, c.index, c.fallBack), c.shown) << c.index << " " << c.fallBack;
    }
}

// Only the first part of the path is replaced, so the log still tells the host, the port and the
// key.
TEST(Player, KeepsTheStreamTokenOutOfItsLog) {
    EXPECT_EQ(withoutStreamToken("Failed to open http://127.0.0.1:4000/secret/key.").toStdString(),
              "Failed to open http://127.0.0.1:4000/…/key.");
}

}  // namespace
}  // namespace tovrel::native
