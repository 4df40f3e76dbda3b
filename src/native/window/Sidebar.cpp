/*
 * Sets up the sidebar's widgets and places them by hand, in rows counted down from the top edge
 * and up from the bottom edge, with the file table's splitter filling the space between. Resizing
 * and toggling the search row both end in the same layout pass, which takes the search state from
 * the field's own hidden flag.
 */
#include "native/window/Sidebar.h"

#include "native/widgets/Frames.h"

namespace tovrel::native {

Sidebar::Sidebar(QWidget* parent) : Panel(theme::white(0.095), parent) {
    sourcePopup.setFont(theme::font(11));
    sourcePopup.setFocusPolicy(Qt::TabFocus);
    sourcePopup.addItem("Saved sources");
    removeSourceButton.setToolTip("Remove a saved source…");
    removeSourceButton.setEnabled(false);

    searchField.setPlaceholderText("Filter filenames…");
    searchField.setAccessibleName("Filter filenames, ignoring case");

    browserSplit.setChildrenCollapsible(false);
    browserSplit.setHandleWidth(1);
    table.setMinimumHeight(100);

    // Must come before the `setChecked` calls below, since a Qt button ignores them until it is
    // checkable.
    for (Button* toggle : {&searchButton, &recursiveSearchButton, &previewsButton, &preloadButton, &playlistButton}) {
        toggle->setCheckable(true);
    }
    previewsButton.setChecked(true);
    previewsButton.setToolTip("Previews · Show video thumbnails in the file browser");
    preloadButton.setChecked(true);
    preloadButton.setToolTip(
        "Preload · Warm video beginnings and indexes · 128 MiB per folder · shared 4 GiB media cache");
    setSearchVisible(false);
}

// The layout comes last because it asks `searchVisible()`. That tests `isHidden()`, and so is
// right even while the sidebar itself is not on screen, as in the constructor.
void Sidebar::setSearchVisible(bool visible) {
    searchButton.setChecked(visible);
    searchField.setVisible(visible);
    recursiveSearchButton.setVisible(visible);
    searchSummary.setVisible(visible);
    layoutChildren();
}

void Sidebar::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void Sidebar::layoutChildren() {
    const int right = width();
    const int top = height();
    placeFromBottom(sourcePopup, 8, top - 32, right - 50, 26);
    placeFromBottom(removeSourceButton, right - 39, top - 32, 31, 26);

    placeFromBottom(upButton, 8, top - 70, 36, 28);
    placeFromBottom(refreshButton, 46, top - 70, 36, 28);
    placeFromBottom(searchButton, 84, top - 70, 36, 28);
    placeFromBottom(pathLabel, 128, top - 65, right - 138, 18);

    placeFromBottom(searchField, 10, top - 105, right - 62, 28);
    placeFromBottom(recursiveSearchButton, right - 46, top - 105, 36, 28);
    placeFromBottom(searchSummary, 12, top - 125, right - 24, 15);

    // At a height of 600 the splitter is 492 tall and ends 74 below the top edge, just under the
    // path row. With the search row it is 434 tall and ends 132 below.
    placeFromBottom(browserSplit, 0, 34, right, top - (searchVisible() ? 166 : 108));

    placeFromBottom(previewsButton, 8, 4, 36, 28);
    placeFromBottom(preloadButton, 46, 4, 36, 28);
    placeFromBottom(playlistButton, right - 44, 4, 36, 28);
}

}  // namespace tovrel::native
