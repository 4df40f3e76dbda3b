/*
 * Connects the playlist panel, the browser's row menu and drag and drop to the back end. What the
 * user does goes out as an action and leaves the rows alone; they change when an event comes back
 * with a newer revision. Paths taken from the browser travel with its generation, which names the
 * listing they came from. Playback drives the rest: a start sets the current item, and the end or
 * the failure of a session asks for the next one, once per session.
 */
#include "native/playlist/Playlist.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QJsonArray>

#include "native/Action.h"
#include "native/browser/Browser.h"
#include "native/player/Playback.h"
#include "native/widgets/FilePanel.h"
#include "native/widgets/Sheets.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/OpenTarget.h"
#include "native/window/TargetOpener.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {
namespace {

/// The browser's share of the sidebar when the playlist appears, in percent.
constexpr int kBrowserShare = 58;
const QStringList kPlaylistExtensions{"m3u8", "m3u"};

QJsonArray jsonList(const QStringList& texts) {
    return QJsonArray::fromStringList(texts);
}

/// Folders too: the back end keeps only the media among them.
QStringList selectedBrowserPaths(const Browser& browser) {
    QStringList paths;
    for (const Entry& row : browser.selectedEntries()) {
        paths.append(row.path);
    }
    return paths;
}

}  // namespace

Playlist::Playlist(MainWindow& window, MainMenu& menu, WindowLayout& layout, Sheets& sheets, TargetOpener& opener,
                   Browser& browser, Playback& playback)
    : window_(window),
      layout_(layout),
      sheets_(sheets),
      opener_(opener),
      browser_(browser),
      playback_(playback),
      panel_(&window.sidebar.browserSplit),
      rowMenu_(&window),
      otherPlaylistMenu_({.append =
                              [this](const QString& file) {
                                  // The selection and the generation are read together when the
                                  // item is chosen, not when the menu is built, so they describe
                                  // the same listing.
                                  appendBrowserPaths(selectedBrowserPaths(browser_), browser_.generation(), file);
                              },
                          .forget =
                              [](const QString& file) {
                                  if (!file.isEmpty()) {
                                      TovrelSendAction("playlist-history-forget", {{"path", file}});
                                  }
                              },
                          .browse = [this] { browseOtherPlaylist(); }},
                         &browser.rowMenu()) {
    window.sidebar.browserSplit.addWidget(&panel_);
    panel_.hide();
    panel_.table.setModel(&model_);
    panel_.table.setRowMenu(&rowMenu_);
    showSummary();
    connectPanel();
    extendBrowserMenu();

    connect(&menu.togglePlaylist, &QAction::triggered, this, &Playlist::togglePlaylist);
    connect(&playback, &Playback::starting, this, [this](const Event& play) {
        // Drops the mark that `takeFailure` and `advanceAtEnd` leave, so the playback now starting
        // can ask for its own successor.
        endedSession_.clear();
        // While the current id is empty, neither an end nor a failure moves the playlist on.
        model_.setCurrent(play.text("playlist_id"));
        showSummary();
    });
    connect(&playback, &Playback::refreshed, this, &Playlist::advanceAtEnd);
}

void Playlist::connectPanel() {
    connect(&panel_.previous, &Button::clicked, this, [] { TovrelSendAction("playlist-next", {{"direction", -1}}); });
    connect(&panel_.next, &Button::clicked, this, [] { TovrelSendAction("playlist-next", {{"direction", 1}}); });
    connect(&panel_.newPlaylist, &Button::clicked, this, &Playlist::newPlaylist);
    connect(&panel_.save, &Button::clicked, this, &Playlist::savePlaylist);
    connect(&panel_.remove, &Button::clicked, this, &Playlist::removeSelection);
    connect(&panel_.table, &MediaTable::opened, this, &Playlist::playSelection);
    connect(&panel_.table, &PlaylistTable::removeItems, this, &Playlist::removeSelection);

    rowMenu_.addAction("Play", this, &Playlist::playSelection);
    rowMenu_.addAction("Remove from Playlist", this, &Playlist::removeSelection);
    rowMenu_.addAction("Save Playlist…", this, &Playlist::savePlaylist);

    panel_.table.setDropHandlers(
        [this](const QDropEvent& drag) {
            return validateDrop(*drag.mimeData(), originOf(drag), drag.possibleActions());
        },
        [this](const QDropEvent& drag, int row) { return acceptDrop(*drag.mimeData(), originOf(drag), row); });
}

void Playlist::extendBrowserMenu() {
    // Rows are written with the generation of the listing they are dragged from; `acceptDrop`
    // passes the generation at the time of the drop when it reads them.
    browser_.model().setDragWriter(
        [this](const QList<Entry>& rows) { return browserRowsForDrag(rows, browser_.generation()); });
    QMenu& rows = browser_.rowMenu();
    rows.addSeparator();
    addToPlaylist_ = rows.addAction("Add to Playlist", this, [this] { addBrowserSelection(false); });
    addToNewPlaylist_ = rows.addAction("Add to New Playlist", this, [this] { addBrowserSelection(true); });
    rows.addMenu(&otherPlaylistMenu_);
}

void Playlist::receivePlaylist(const Event& event) {
    if (!takeRevision(event)) {
        return;
    }
    // Read before the items are replaced: the table knows only row numbers, which would point at
    // other items afterwards. The ids let the selection follow its items to new rows, and an id
    // that is gone is simply not selected again.
    const QStringList selected = selectedIds();
    QList<PlaylistItem> items;
    for (const QJsonValue& item : event.list("items")) {
        items.append(PlaylistItem::fromJson(item.toObject()));
    }
    saveDirectory_ = event.text("save_directory");
    model_.setItems(std::move(items), event.text("current"));
    selectIds(selected);
    showSummary();
}

// Shares the revision counter with `receivePlaylist`, so a change to one item that is older than
// the list already shown cannot overwrite it.
void Playlist::receivePlaylistItem(const Event& event) {
    if (takeRevision(event)) {
        model_.replaceItem(PlaylistItem::fromJson(event.object("item")));
        showSummary();
    }
}

void Playlist::receivePlaylistHistory(const Event& event) {
    QStringList files;
    for (const QJsonValue& file : event.list("paths")) {
        files.append(file.toString());
    }
    otherPlaylistMenu_.setRecentPlaylists(std::move(files));
}

// Takes an event only if it is newer than the last one taken, and remembers its revision. After 7,
// another 7 or a late 6 is dropped, while 9 is taken although 8 never came. Call it once per
// event, since a second call would refuse the same event.
bool Playlist::takeRevision(const Event& event) {
    const qint64 revision = event.integer("revision");
    if (revision <= revision_) {
        return false;
    }
    revision_ = revision;
    return true;
}

void Playlist::showPlaylist() {
    if (layout_.browserHidden()) {
        layout_.revealBrowser();
    }
    if (!visible_) {
        visible_ = true;
        window_.sidebar.playlistButton.setChecked(true);
        // Shown before the sizes are set, since a splitter gives a hidden widget no room.
        panel_.show();
        QSplitter& split = window_.sidebar.browserSplit;
        const int browserHeight = split.height() * kBrowserShare / 100;
        // The panel gets the remainder instead of a share of its own, so rounding loses no pixel:
        // a height of 501 gives 290 and 211.
        split.setSizes({browserHeight, split.height() - browserHeight});
    }
}

void Playlist::togglePlaylist() {
    if (!visible_) {
        showPlaylist();
        return;
    }
    visible_ = false;
    window_.sidebar.playlistButton.setChecked(false);
    panel_.hide();
}

QStringList Playlist::selectedIds() const {
    QStringList ids;
    for (const int row : panel_.table.selectedRows()) {
        // `at` requires an index inside the list.
        if (row < model_.items().size()) {
            ids.append(model_.items().at(row).id);
        }
    }
    return ids;
}

// With several rows selected, only the first id plays; with none, nothing is sent.
void Playlist::playSelection() {
    if (const QStringList ids = selectedIds(); !ids.isEmpty()) {
        TovrelSendAction("playlist-play", {{"item", ids.first()}});
    }
}

// Here `paths` carries item ids, not files, because the same action field serves both.
void Playlist::removeSelection() {
    TovrelSendAction("playlist-remove", {{"paths", jsonList(selectedIds())}});
}

void Playlist::newPlaylist() {
    showPlaylist();
    TovrelSendAction("playlist-new");
}

void Playlist::savePlaylist() {
    sheets_.present(playlistSavePanel());
}

std::unique_ptr<FilePanel> Playlist::playlistSavePanel() const {
    const FilePanel::Options options{.purpose = FilePanel::Purpose::Save,
                                     .name = "Playlist.m3u8",
                                     .directory = saveDirectory_,
                                     .extensions = kPlaylistExtensions};
    // Captures nothing, so the callback does not depend on this object while the panel is open.
    return std::make_unique<FilePanel>(options, [](const QString& file) {
        TovrelSendAction("playlist-save", {{"path", file}});
    });
}

void Playlist::addBrowserSelection(bool replace) {
    const QStringList paths = selectedBrowserPaths(browser_);
    if (paths.isEmpty()) {
        return;
    }
    showPlaylist();
    // The row count as index means behind the last row.
    TovrelSendAction(replace ? "playlist-browser-new" : "playlist-browser-add",
                     {{"paths", jsonList(paths)}, {"index", model_.rowCount()}, {"query", browser_.generation()}});
}

// The generation is a parameter because a file panel may be accepted long after the paths were
// collected. Reading it from the browser here could pair old paths with a newer listing.
void Playlist::appendBrowserPaths(const QStringList& paths, qint64 generation, const QString& playlistFile) {
    if (!paths.isEmpty() && !playlistFile.isEmpty()) {
        TovrelSendAction("playlist-browser-append-file",
                         {{"paths", jsonList(paths)}, {"query", generation}, {"destination", playlistFile}});
    }
}

void Playlist::browseOtherPlaylist() {
    if (const QStringList paths = selectedBrowserPaths(browser_); !paths.isEmpty()) {
        sheets_.present(otherPlaylistOpenPanel(paths, browser_.generation()));
    }
}

std::unique_ptr<FilePanel> Playlist::otherPlaylistOpenPanel(const QStringList& paths, qint64 generation) {
    const QStringList& recent = recentPlaylists();
    // Starts in the folder of the first recent playlist, or names no folder when there is none.
    const FilePanel::Options options{.purpose = FilePanel::Purpose::OpenFile,
                                     .directory = recent.isEmpty() ? QString() : QFileInfo(recent.first()).path(),
                                     .extensions = kPlaylistExtensions};
    auto panel = std::make_unique<FilePanel>(
        options, [this, paths, generation](const QString& file) { appendBrowserPaths(paths, generation, file); });
    panel->setWindowTitle("Choose a Playlist");
    panel->setLabelText(QFileDialog::Accept, "Add to Playlist");
    return panel;
}

Qt::DropAction Playlist::validateDrop(const QMimeData& drag, DragOrigin origin, Qt::DropActions offered) const {
    return opener_.canOpenInput() ? playlistDropOperation(drag, origin, offered) : Qt::IgnoreAction;
}

bool Playlist::acceptDrop(const QMimeData& drag, DragOrigin origin, int row) {
    // Asked again although `validateDrop` has asked, since the answer may change while the drag is
    // under way.
    if (!opener_.canOpenInput()) {
        return false;
    }
    // The origin decides both the action and how the data is read: a drag within the playlist
    // yields item ids, the other two yield what is to be added.
    const auto [action, list] = [&]() -> std::pair<QString, QStringList> {
        switch (origin) {
            case DragOrigin::Playlist: return {"playlist-move", draggedPlaylistIds(drag)};
            case DragOrigin::Browser: return {"playlist-browser-add", draggedBrowserPaths(drag, browser_.generation())};
            case DragOrigin::Elsewhere: return {"playlist-add", TovrelPlaylistTargetsFromPasteboard(&drag)};
        }
        return {};
    }();
    if (list.isEmpty()) {
        return false;
    }
    // A row beyond the end becomes the end: row 9 in a list of 4 is sent as index 4.
    TovrelSendAction(
        action, {{"paths", jsonList(list)}, {"index", qMin(row, model_.rowCount())}, {"query", browser_.generation()}});
    return true;
}

// Qt gives no source widget for a drag from another application, which therefore counts as
// `Elsewhere`.
DragOrigin Playlist::originOf(const QDropEvent& drag) const {
    if (drag.source() == &panel_.table) {
        return DragOrigin::Playlist;
    }
    return drag.source() == &window_.sidebar.table ? DragOrigin::Browser : DragOrigin::Elsewhere;
}

void Playlist::selectIds(const QStringList& ids) {
    const QSet<QString> wanted(ids.begin(), ids.end());
    QItemSelection selection;
    int first = -1;
    // Gathers neighbouring rows into ranges. The loop runs one step past the last row to close a
    // range that reaches the end: with 4 rows and the last two wanted, `first` becomes 2 and row 4
    // selects 2 to 3.
    for (int row = 0; row <= model_.rowCount() && !wanted.isEmpty(); ++row) {
        const bool selected = row < model_.rowCount() && wanted.contains(model_.items().at(row).id);
        if (selected && first < 0) {
            first = row;
        } else if (!selected && first >= 0) {
            selection.select(model_.index(first), model_.index(row - 1));
            first = -1;
        }
    }
    // One call for all ranges replaces the old selection in a single change; with no ids it just
    // clears it.
    panel_.table.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void Playlist::showSummary() {
    panel_.label.setText(QString("Playlist · %1").arg(model_.rowCount()));
    if (const PlaylistItem* active = model_.currentItem(); active && !active->title.isEmpty()) {
        // May repeat a title already announced, since every accepted list, item change and start
        // passes through here.
        emit activeTitleChanged(active->title);
    }
}

// Returns true when the playlist answers the failure by asking for the next item, with the text
// sent along. False leaves the failure to the caller: no item is current, there is no session, or
// this session has already asked.
bool Playlist::takeFailure(const QString& text) {
    const QString& session = playback_.playbackSession();
    if (model_.current().isEmpty() || session.isEmpty() || endedSession_ == session) {
        return false;
    }
    endedSession_ = session;
    TovrelSendAction("playlist-next", {{"direction", 1}, {"session", session}, {"text", text}});
    return true;
}

// Runs at every refresh, and a finished file may stay finished for many of them. The session is
// marked at the first, so one end moves the playlist on by one item. `takeFailure` sets the same
// mark, so a session that failed does not advance again here.
void Playlist::advanceAtEnd() {
    const QString& session = playback_.playbackSession();
    if (playback_.ended() && playback_.loaded() && !model_.current().isEmpty() && endedSession_ != session) {
        endedSession_ = session;
        TovrelSendAction("playlist-next", {{"direction", 1}, {"session", session}});
    }
}

}  // namespace tovrel::native
