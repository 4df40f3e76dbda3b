#pragma once

#include <QList>
#include <QRect>
#include <optional>

namespace tovrel::native {

/// Where the seek panel and its children go, in Qt's coordinates: the panel in its parent's, the rest in the panel's.
struct SeekPanelLayout {
    QRect panel;
    QRect hint;
    /// The first six cards make the top row, the next six the bottom one.
    QList<QRect> cards;
};

constexpr qsizetype kMostSeekCards = 12;

/// At most `kMostSeekCards` cards are placed. `raised` leaves room below the panel for the statistics line.
SeekPanelLayout seekPanelLayout(QSize parent, int controlBarHeight, qsizetype cards, bool raised);

struct SeekMark {
    double moment;
    bool ready;
};

/// The buffered mark to jump to from `position`: forwards the first one beyond the next quarter second, backwards the
/// last one at least two seconds back, so that a repeated key walks on instead of landing where it stands.
std::optional<qsizetype> bufferedMark(const QList<SeekMark>& marks, double position, int direction);

}  // namespace tovrel::native
