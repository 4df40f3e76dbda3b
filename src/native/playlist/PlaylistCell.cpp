/*
 * Lays out a small preview on the left with a title and a detail line beside it, in rows of one
 * fixed height.
 */
#include "native/playlist/PlaylistCell.h"

#include "native/widgets/Frames.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {

TovrelCell::Layout PlaylistCell::layout(QSize row) const {
    const int width = row.width();
    const int height = row.height();
    // In a row 44 high, counted from the bottom, the detail spans 5 to 18, the preview 8 to 36 and
    // the title 24 to 40.
    return {
        .preview = frameFromBottom(height, 8, (height - 28) / 2, 44, 28),
        .title = frameFromBottom(height, 60, height - 20, qMax(width - 68, 0), 16),
        .detail = frameFromBottom(height, 60, 5, qMax(width - 68, 0), 13),
        .titleWraps = false,
    };
}

int PlaylistCell::rowHeight(const QString&, int) const {
    return kRowHeight;
}

QColor PlaylistCell::symbolColor() const {
    return theme::dimText();
}

}  // namespace tovrel::native
