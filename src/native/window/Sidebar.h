#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSplitter>

#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/MediaTable.h"
#include "native/widgets/Panel.h"

namespace tovrel::native {

/// The views left of the video and their places. What they do is up to the browser, the saved sources and the playlist.
class Sidebar : public Panel {
public:
    explicit Sidebar(QWidget* parent);

    /// The search row: field, subfolder toggle and summary.
    void setSearchVisible(bool visible);
    bool searchVisible() const { return !searchField.isHidden(); }

    QComboBox sourcePopup{this};
    TovrelSymbolButton removeSourceButton{"dash-lg", "Remove saved source", this};

    TovrelSymbolButton upButton{"arrow-up", "Up one folder", this};
    TovrelSymbolButton refreshButton{"arrow-clockwise", "Refresh folder", this};
    TovrelSymbolButton searchButton{"search", "Search filenames (⌘F)", this};
    Label pathLabel{"Your files", theme::font(11), theme::dimText(), this};

    QLineEdit searchField{this};
    TovrelSymbolButton recursiveSearchButton{"list-nested", "Include subfolders in search", this};
    Label searchSummary{"Type to filter filenames", theme::font(10), theme::dimText(), this};

    /// Holds the table and, below it, the playlist while that is shown.
    QSplitter browserSplit{Qt::Vertical, this};
    MediaTable table{&browserSplit};

    TovrelSymbolButton previewsButton{"image", "Show file previews", this};
    TovrelSymbolButton preloadButton{"lightning-charge-fill", "Preload videos in the background", this};
    TovrelSymbolButton playlistButton{"music-note-list", "Show playlist (⌘⇧P)", this};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
};

}  // namespace tovrel::native
