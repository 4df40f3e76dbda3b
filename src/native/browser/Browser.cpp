/*
 * Shows the folder listings that the back end publishes and turns clicks, searches and scrolling
 * into actions for it. An action returns no result here: the answer comes later as an event
 * through one of the `receive…` methods. A `loading` event sets the current generation and folder,
 * and the `listing` and `thumbnail` events that follow are accepted only if they match it. Each
 * change of the search raises the query number, which makes replies to earlier searches stale. The
 * path of the played file is kept until a listing contains it, so playback and listing may arrive
 * in either order.
 */
#include "native/browser/Browser.h"

#include <QKeyEvent>

#include "native/Action.h"
#include "native/player/Playback.h"
#include "native/widgets/FilePanel.h"
#include "native/widgets/Sheet.h"
#include "native/widgets/Sheets.h"
#include "native/widgets/TovrelCell.h"
#include "native/window/MainWindow.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {
namespace {

/// Rows below the screen that count as visible, so that their previews are ready when they scroll in.
constexpr int kRowsAhead = 8;

}  // namespace

Browser::Browser(MainWindow& window, WindowLayout& layout, Sheets& sheets, Playback& playback)
    : sidebar_(window.sidebar),
      table_(window.sidebar.table),
      video_(window.stage.video),
      layout_(layout),
      sheets_(sheets),
      rowMenu_(&window) {
    rowMenu_.addAction("Open", this, &Browser::openSelected);
    rowMenu_.addAction("Download…", this, &Browser::download);
    // Kept in a member because `receiveConnected()` turns it off for a read-only source.
    moveItem_ = rowMenu_.addAction("Move / Rename…", this, &Browser::move);

    // The view does not own its delegate; the parent passed here does.
    table_.setItemDelegate(new TovrelCell(&table_));
    table_.setModel(&model_);
    table_.setRowMenu(&rowMenu_);
    table_.setDragDropMode(QAbstractItemView::DragOnly);
    connectSidebar();

    // Used for both `preparing` and `starting`, so a file that starts without being prepared is
    // selected too.
    const auto selectPlayed = [this](const Event& event) { selectWhenListed(event.text("path")); };
    connect(&playback, &Playback::preparing, this, selectPlayed);
    connect(&playback, &Playback::starting, this, selectPlayed);
    // Without this, a listing that arrives after the stop would still jump to the file.
    connect(&playback, &Playback::stopped, this, [this] { pendingSelectionPath_.clear(); });
    connect(&layout, &WindowLayout::modeChanged, this, [this] {
        if (const QList<int> rows = table_.selectedRows(); !layout_.browserHidden() && !rows.isEmpty()) {
            table_.scrollToRow(rows.first());
        }
    });
}

void Browser::connectSidebar() {
    connect(&table_, &MediaTable::opened, this, &Browser::openSelected);
    connect(&table_, &MediaTable::scrolled, this, &Browser::scrolled);
    connect(&sidebar_.upButton, &Button::clicked, this, &Browser::up);
    connect(&sidebar_.refreshButton, &Button::clicked, this, &Browser::refresh);
    connect(&sidebar_.searchButton, &Button::clicked, this, &Browser::toggleSearch);
    // `textEdited` reports typing only, not `setText()`. A field cleared by `receiveLoading()`
    // thus sends no search, and `toggleSearch()` has to call `searchChanged()` itself.
    connect(&sidebar_.searchField, &QLineEdit::textEdited, this, &Browser::searchChanged);
    connect(&sidebar_.recursiveSearchButton, &Button::clicked, this, &Browser::searchChanged);
    sidebar_.searchField.installEventFilter(this);

    connect(&sidebar_.previewsButton, &Button::clicked, this, [this](bool enabled) {
        model_.setPreviewsEnabled(enabled);
        TovrelSendAction("previews", {{"enabled", enabled}});
    });
    connect(&sidebar_.preloadButton, &Button::clicked, this, [](bool enabled) {
        TovrelSendAction("preload", {{"enabled", enabled}});
    });
}

void Browser::receiveConnected(const Event& event) {
    moveItem_->setEnabled(!event.flag("readonly"));
    model_.forgetImages();
}

void Browser::receiveHosts(const Event& event) {
    // A missing key would read as false and switch the button off, hence the check.
    if (event.has("preload")) {
        sidebar_.preloadButton.setChecked(event.flag("preload"));
    }
}

void Browser::receiveLoading(const Event& event) {
    // Accepts the current numbers or newer ones. With `generation_` 5 and `searchQuery_` 3, an
    // event with 5 and 3 or with 6 and 3 passes, while 4 and 3 or 6 and 2 is dropped. Only the
    // generation is taken over; the query is counted here.
    if (event.integer("generation") < generation_ || event.integer("query") < searchQuery_) {
        return;
    }
    generation_ = event.integer("generation");
    folder_ = event.text("path");
    model_.forgetThumbnailPaths();
    sidebar_.pathLabel.setText(folder_);
    sidebar_.pathLabel.setToolTip(folder_);
    // Only a reset empties the table at once. Otherwise the old rows stay on screen until the
    // listing arrives.
    if (event.flag("reset_search")) {
        sidebar_.searchField.setText({});
        model_.setEntries({});
        table_.scrollToTop();
    }
}

void Browser::receiveListing(const Event& event) {
    // Stricter than for `loading`: both numbers must be equal, so a new generation's listing is
    // dropped unless its `loading` came first.
    if (event.integer("generation") != generation_ || event.integer("query") != searchQuery_) {
        return;
    }
    // Taken before the model is reset, which clears the table's selection. It is a copy, so it
    // outlives the old entries.
    const std::optional<Entry> wasSelected = selected();
    QList<Entry> entries;
    for (const auto& record : event.list("entries")) {
        entries.append(Entry::fromJson(record.toObject()));
    }
    const bool searchesSubfolders =
        !sidebar_.searchField.text().isEmpty() && sidebar_.recursiveSearchButton.isChecked();
    model_.setEntries(std::move(entries), searchesSubfolders ? folder_ : QString());

    // Found again by path, since the same file may now be in another row or gone.
    if (const int row = wasSelected ? model_.rowOf(wasSelected->path) : -1; row >= 0) {
        table_.selectOnly(row);
    }
    // Comes after the old selection is restored, so that a file waiting to be shown as played wins
    // over it.
    selectPendingPlayback();
    showSearchSummary(event);
    // New rows can come on screen without any scrolling, so the back end is told here as well.
    scrolled();
    emit listed();
}

void Browser::receiveThumbnail(const Event& event) {
    // The query is not compared: thumbnails are stored by path, so one made during an earlier
    // search of this view still fits.
    if (event.integer("generation") == generation_) {
        model_.setThumbnailPath(event.text("path"), event.text("image"));
    }
}

std::optional<Entry> Browser::selected() const {
    const QModelIndex current = table_.currentIndex();
    // The current row need not be selected. If it is not, or there is none, the first selected row
    // counts, and without a selection the result is empty.
    if (table_.selectionModel()->isSelected(current)) {
        return entries().at(current.row());
    }
    const QList<int> rows = table_.selectedRows();
    return rows.isEmpty() ? std::nullopt : std::optional(entries().at(rows.first()));
}

QList<Entry> Browser::selectedEntries() const {
    QList<Entry> selection;
    for (const int row : table_.selectedRows()) {
        selection.append(entries().at(row));
    }
    return selection;
}

void Browser::openSelected() {
    if (const auto entry = selected()) {
        TovrelSendAction("play", {{"path", entry->path}});
    }
}

void Browser::up() {
    if (!folder_.isEmpty()) {
        TovrelSendAction("browse", {{"path", parentFolder(folder_)}});
    }
}

void Browser::refresh() {
    if (!folder_.isEmpty()) {
        TovrelSendAction("refresh", {{"path", folder_}});
    }
}

void Browser::download() {
    const auto entry = selected();
    if (!entry || entry->dir) {
        return;
    }
    // The name comes from a server, and must not steer the panel into another folder.
    const FilePanel::Options options{.purpose = FilePanel::Purpose::Save,
                                     .name = QString(entry->name).replace('/', '_')};
    sheets_.present(std::make_unique<FilePanel>(options, [path = entry->path](const QString& destination) {
        TovrelSendAction("download", {{"path", path}, {"destination", destination}});
    }));
}

void Browser::move() {
    const auto entry = selected();
    if (!entry) {
        return;
    }
    auto sheet = std::make_unique<Sheet>(
        "Move or rename",
        "Enter a new name or an absolute destination path on this server. Existing files will not be replaced.",
        QStringList{"Move", "Cancel"});
    // Filled with the whole path: changing its last part renames, changing the folder moves. The
    // button's handler keeps the bare pointer and reads the text when pressed, so the field must
    // live as long as the sheet can be answered.
    auto* destination = new QLineEdit(entry->path);
    destination->resize(400, 26);
    sheet->setAccessory(destination);
    sheet->onButton(0, [path = entry->path, destination] {
        TovrelSendAction("move", {{"path", path}, {"destination", destination->text()}});
    });
    sheets_.present(std::move(sheet));
}

void Browser::focusSearch() {
    layout_.revealBrowser();
    sidebar_.setSearchVisible(true);
    sidebar_.searchField.setFocus();
}

void Browser::toggleSearch() {
    if (!sidebar_.searchVisible()) {
        focusSearch();
        return;
    }
    // Moved before the field is hidden, as Qt would otherwise pass the focus on to the next widget
    // in line.
    video_.setFocus();
    sidebar_.setSearchVisible(false);
    sidebar_.searchField.setText({});
    searchChanged();
}

// Installed on the search field only. Escape closes the search and goes no further; other events
// pass through to the field.
bool Browser::eventFilter(QObject*, QEvent* event) {
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (escape) {
        toggleSearch();
    }
    return escape;
}

void Browser::searchChanged() {
    // The number is raised before it is sent, so the first search carries 1, and from then on
    // replies with 0 are dropped. An empty text is sent too, as that is how a filter is taken
    // back.
    TovrelSendAction("search", {{"path", folder_},
                                {"text", sidebar_.searchField.text()},
                                {"recursive", sidebar_.recursiveSearchButton.isChecked()},
                                {"query", ++searchQuery_}});
}

// Counts the model's rows, so it must run after `setEntries()`. One row, a search still running
// and two skipped folders give "1 match · Searching… · 2 folders unavailable".
void Browser::showSearchSummary(const Event& listing) {
    QString summary = "Type to filter filenames";
    if (listing.flag("filtered")) {
        summary = QString::number(entries().size()) + (entries().size() == 1 ? " match" : " matches");
        if (listing.flag("searching")) {
            summary += " · Searching…";
        }
        if (const qint64 skipped = listing.integer("skipped"); skipped > 0) {
            summary += QString(" · %1 folders unavailable").arg(skipped);
        }
    }
    sidebar_.searchSummary.setText(summary);
    sidebar_.searchSummary.setToolTip(summary);
}

void Browser::scrolled() {
    const auto [first, count] = table_.visibleRows();
    if (count == 0) {
        return;
    }
    QJsonArray paths;
    // With row 20 first and 10 visible, this takes rows 20 to 37. `mid()` stops at the end of the
    // list, so no check is needed near the bottom.
    for (const Entry& entry : entries().mid(first, count + kRowsAhead)) {
        paths.append(entry.path);
    }
    TovrelSendAction("visible", {{"paths", paths}});
}

// Tries at once, for a file already listed. If it is not, the path waits for the next listing.
void Browser::selectWhenListed(const QString& path) {
    pendingSelectionPath_ = path;
    selectPendingPlayback();
}

// The path is cleared only when its row was found, so it survives listings of other folders until
// playback stops or another file takes its place.
void Browser::selectPendingPlayback() {
    const int row = pendingSelectionPath_.isEmpty() ? -1 : model_.rowOf(pendingSelectionPath_);
    if (row >= 0) {
        table_.selectOnly(row);
        table_.scrollToRow(row);
        pendingSelectionPath_.clear();
    }
}

}  // namespace tovrel::native
