#pragma once

#include <QMenu>

#include "native/Event.h"
#include "native/playlist/OtherPlaylistMenu.h"
#include "native/playlist/PlaylistDrops.h"
#include "native/playlist/PlaylistModel.h"
#include "native/playlist/PlaylistPanel.h"
#include "native/widgets/FilePanel.h"

namespace tovrel::native {

class Browser;
class MainMenu;
class MainWindow;
class Playback;
class Sheets;
class TargetOpener;
class WindowLayout;

/// The playlist panel under the browser. The back end keeps the items, their order, the active one and the files; this
/// shows what it publishes and turns clicks, keys, menus and drops into `playlist-…` actions.
///
/// The back end numbers every version of the playlist with a revision, and only a newer one is shown. The selection is
/// kept by item id across versions.
class Playlist : public QObject {
    Q_OBJECT

public:
    Playlist(MainWindow& window, MainMenu& menu, WindowLayout& layout, Sheets& sheets, TargetOpener& opener,
             Browser& browser, Playback& playback);

    void receivePlaylist(const Event& event);
    void receivePlaylistItem(const Event& event);
    void receivePlaylistHistory(const Event& event);

    /// Leaves the compact and full-window modes, and splits the sidebar between browser and playlist.
    void showPlaylist();
    void togglePlaylist();
    bool playlistVisible() const { return visible_; }

    /// Moves on from the active item when the playback that failed was its own; false when it was not.
    bool takeFailure(const QString& text);
    void playSelection();
    void removeSelection();
    void newPlaylist();
    void savePlaylist();
    /// Proposes "Playlist.m3u8" in the folder that the back end names.
    std::unique_ptr<FilePanel> playlistSavePanel() const;
    /// Chooses one playlist file, starting where the most recent one lies, and adds the given rows to it.
    std::unique_ptr<FilePanel> otherPlaylistOpenPanel(const QStringList& paths, qint64 generation);
    /// The ids of the selected rows in row order.
    QStringList selectedIds() const;
    /// Where the save panel starts; empty when the back end proposes nowhere.
    const QString& saveDirectory() const { return saveDirectory_; }

    /// The browser's selection joins the playlist at its end, or replaces it.
    void addBrowserSelection(bool replace);
    void appendBrowserPaths(const QStringList& paths, qint64 generation, const QString& playlistFile);

    /// What a drag over the table may end in; `Qt::IgnoreAction` refuses it.
    Qt::DropAction validateDrop(const QMimeData& drag, DragOrigin origin, Qt::DropActions offered) const;
    /// Takes a drop above the row. False when it carried nothing usable, and then nothing is sent.
    bool acceptDrop(const QMimeData& drag, DragOrigin origin, int row);

    PlaylistPanel& panel() { return panel_; }
    PlaylistModel& model() { return model_; }
    OtherPlaylistMenu& otherPlaylistMenu() { return otherPlaylistMenu_; }
    QMenu& rowMenu() { return rowMenu_; }
    const QStringList& recentPlaylists() const { return otherPlaylistMenu_.recentPlaylists(); }
    QAction& addToPlaylistItem() { return *addToPlaylist_; }
    QAction& addToNewPlaylistItem() { return *addToNewPlaylist_; }

signals:
    /// The active item has a title from its tags, which the audio view shows.
    void activeTitleChanged(const QString& title);

private:
    void connectPanel();
    void extendBrowserMenu();
    void browseOtherPlaylist();
    /// Applies a newer revision; false for one already applied.
    bool takeRevision(const Event& event);
    void selectIds(const QStringList& ids);
    /// The count in the header, and the active item's title for the audio view.
    void showSummary();
    void advanceAtEnd();
    DragOrigin originOf(const QDropEvent& drag) const;

    MainWindow& window_;
    WindowLayout& layout_;
    Sheets& sheets_;
    TargetOpener& opener_;
    Browser& browser_;
    Playback& playback_;

    PlaylistModel model_;
    PlaylistPanel panel_;
    QMenu rowMenu_;
    OtherPlaylistMenu otherPlaylistMenu_;
    QAction* addToPlaylist_ = nullptr;
    QAction* addToNewPlaylist_ = nullptr;

    bool visible_ = false;
    qint64 revision_ = 0;
    QString saveDirectory_;
    /// The playback whose end has already moved the playlist on.
    QString endedSession_;
};

}  // namespace tovrel::native
