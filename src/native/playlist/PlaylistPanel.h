#pragma once

#include "native/playlist/PlaylistTable.h"
#include "native/widgets/Button.h"
#include "native/widgets/Label.h"

namespace tovrel::native {

/// The lower pane of the sidebar while the playlist is shown: a header with a count and five buttons, over the table.
class PlaylistPanel : public QWidget {
public:
    /// Narrower than this, the header shows its buttons alone.
    static constexpr int kNarrowestWithLabel = 280;

    explicit PlaylistPanel(QWidget* parent);

    /// In their order from the left.
    std::array<TovrelSymbolButton*, 5> headerButtons() { return {&previous, &next, &newPlaylist, &save, &remove}; }

    Label label{"Playlist", theme::font(12), theme::white(0.91), this};
    TovrelSymbolButton previous{"skip-start", "Previous item", this};
    TovrelSymbolButton next{"skip-end", "Next item", this};
    TovrelSymbolButton newPlaylist{"file-earmark-plus", "New playlist", this};
    TovrelSymbolButton save{"download", "Save playlist…", this};
    TovrelSymbolButton remove{"dash-lg", "Remove selected items", this};
    PlaylistTable table{this};

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// A hairline sets the panel off from the browser above it.
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovrel::native
