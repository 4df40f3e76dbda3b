/*
 * Tables of inputs and expected results pin down three free functions: where the seek panel and
 * its cards lie on a stage, which buffered mark a jump picks, and how seconds read as text. Many
 * cases sit close to the border of a rule, so a changed margin or rounding shows up as a failed
 * row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "native/player/TimeText.h"
#include "native/seek/SeekPanelLayout.h"

namespace tovrel::native {
namespace {

TEST(SeekPanelLayout, FitsTwoRowsOfSixAboveTheControlBar) {
    const struct {
        QSize stage;
        bool raised;
        QRect panel;
        QSize card;
    } cases[] = {
        {{1024, 700}, false, {12, 700 - 52 - 264, 1000, 264}, {161, 111}},
        {{1024, 700}, true, {12, 700 - 76 - 264, 1000, 264}, {161, 111}},
        {{1600, 900}, false, {300, 900 - 52 - 264, 1000, 264}, {161, 111}},
        {{300, 500}, false, {12, 500 - 52 - 128, 276, 128}, {40, 43}},
        {{20, 200}, false, {10, 200 - 52 - 82, 0, 82}, {0, 20}},
    };
    for (const auto& [stage, raised, panel, card] : cases) {
        // Thirteen cards are asked for and twelve laid out. A panel 1000 wide less 12 on either
        // side leaves 976 for six cards and five gaps of 2, so a card is 161 wide.
        const SeekPanelLayout layout = seekPanelLayout(stage, 44, 13, raised);
        EXPECT_EQ(layout.panel, panel) << stage.width();
        EXPECT_EQ(layout.hint, QRect(12, 7, std::max(panel.width() - 24, 0), 18));
        ASSERT_EQ(layout.cards.size(), 12);
        const QRect& first = layout.cards[0];
        EXPECT_EQ(first.size(), card);
        EXPECT_EQ(first.topLeft(), QPoint(12, panel.height() - 10 - card.height() - 4 - card.height()));
        EXPECT_EQ(layout.cards[5].left(), 12 + 5 * (card.width() + 2));
        EXPECT_EQ(layout.cards[5].top(), first.top());
        EXPECT_EQ(layout.cards[6].topLeft(), QPoint(12, panel.height() - 10 - card.height()));
    }
    EXPECT_EQ(seekPanelLayout({1024, 700}, 44, 3, false).cards.size(), 3);
}

TEST(SeekPanelLayout, JumpsToTheNearestReadyMarkBeyondTheMargins) {
    const QList<SeekMark> marks{{98.5, true}, {98, true}, {100.2, true}, {100.3, true},
                                {101, false}, {98, true}, {100.3, true}, {120, true}};
    const struct {
        double position;
        int direction;
        std::optional<qsizetype> mark;
    } cases[] = {
        {100, 1, 3},  {100, -1, 1},   {100, 0, std::nullopt}, {119.75, 1, std::nullopt}, {119.7, 1, 7},
        {99.9, 1, 2}, {100.5, -1, 0}, {97, -1, std::nullopt}, {NAN, 1, std::nullopt},
    };
    // From 100, the mark at 100.2 is too near ahead and 100.3 is taken; behind, 98.5 is too near
    // and 98 is taken. Of equal marks the first wins, so index 1 and not 5.
    for (const auto& [position, direction, mark] : cases) {
        EXPECT_EQ(bufferedMark(marks, position, direction), mark) << position << " " << direction;
    }
    EXPECT_EQ(bufferedMark({{5, false}}, 0, 1), std::nullopt);
}

TEST(TimeText, ClampsBeforeItCountsWholeSeconds) {
    // 596523:14:07 is 2147483647 seconds, the greatest 32-bit int, where large values stop;
    // infinity reads as zero instead.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"}, {61.9, "1:01"}, {3600, "1:00:00"}, {1e12, "596523:14:07"}, {INFINITY, "0:00"}, {-1e12, "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(TovrelTimeText(seconds).toStdString(), text) << seconds;
    }
}

}  // namespace
}  // namespace tovrel::native
