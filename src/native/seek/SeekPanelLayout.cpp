/*
 * Computes the frames of the seek panel, its hint and its cards, and picks the buffered mark a
 * jump goes to. Both functions work on their arguments alone; distances are counted from the
 * bottom and turned into Qt's coordinates by frameFromBottom.
 */
#include "native/seek/SeekPanelLayout.h"

#include <cmath>

#include "native/widgets/Frames.h"

namespace tovrel::native {
namespace {

constexpr int kWidest = 1000;
constexpr int kColumns = 6;
constexpr int kCardGap = 2;
constexpr int kRowGap = 4;
/// Below the picture, for the time and the dot.
constexpr int kCaptionHeight = 20;
constexpr int kAboveControlBar = 8;
constexpr int kStatisticsRoom = 24;

constexpr double kForwardMargin = 0.25;
constexpr double kBackwardMargin = 2;

}  // namespace

SeekPanelLayout seekPanelLayout(QSize parent, int controlBarHeight, qsizetype cards, bool raised) {
    const int width = std::min(std::max(parent.width() - 24, 0), kWidest);
    // The 34 pixels are two side margins of 12 and five gaps of 2. A panel 1000 wide gives cards
    // of 161, a picture height of 91 and a card height of 111.
    const int cardWidth = std::max((width - 34) / kColumns, 0);
    // A 16:9 picture and its caption; whole pixels, so that nothing blurs at any scale.
    const int cardHeight = static_cast<int>(std::lround(cardWidth * 9 / 16.0)) + kCaptionHeight;
    // The 42 pixels hold 10 below the cards, 4 between the rows and 28 above for the hint, so 1000
    // wide gives 264 high.
    const int height = 2 * cardHeight + 42;

    SeekPanelLayout layout;
    const int bottom = controlBarHeight + kAboveControlBar + (raised ? kStatisticsRoom : 0);
    layout.panel = frameFromBottom(parent.height(), (parent.width() - width) / 2, bottom, width, height);
    layout.hint = frameFromBottom(height, 12, height - 25, width - 24, 18);
    for (qsizetype index = 0; index < std::min(cards, kMostSeekCards); ++index) {
        const int column = static_cast<int>(index % kColumns);
        const int row = index < kColumns ? 1 : 0;
        layout.cards.append(frameFromBottom(height, 12 + column * (cardWidth + kCardGap),
                                            10 + row * (cardHeight + kRowGap), cardWidth, cardHeight));
    }
    return layout;
}

std::optional<qsizetype> bufferedMark(const QList<SeekMark>& marks, double position, int direction) {
    std::optional<qsizetype> found;
    for (qsizetype index = 0; index < marks.size(); ++index) {
        const SeekMark& mark = marks[index];
        if (!mark.ready) {
            continue;
        }
        // Of the marks in reach the one nearest to the position wins, whatever their order; equal
        // moments keep the first. From 100, marks at 98.5 and 100.2 are passed over, while 97 and
        // 101 can be taken.
        const bool better =
            !found || (direction > 0 ? mark.moment < marks[*found].moment : mark.moment > marks[*found].moment);
        const bool inReach = direction > 0   ? mark.moment > position + kForwardMargin
                             : direction < 0 ? mark.moment <= position - kBackwardMargin
                                             : false;
        if (inReach && better) {
            found = index;
        }
    }
    return found;
}

}  // namespace tovrel::native
