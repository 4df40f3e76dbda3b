#pragma once

#include "native/widgets/TovrelCell.h"

namespace tovrel::native {

/// A compact row of the playlist: a small preview, a title on one line cut in the middle, and a line of detail.
class PlaylistCell : public TovrelCell {
public:
    static constexpr int kRowHeight = 44;

    using TovrelCell::TovrelCell;

    Layout layout(QSize row) const override;
    int rowHeight(const QString& title, int rowWidth) const override;

protected:
    QColor symbolColor() const override;
};

}  // namespace tovrel::native
