#pragma once

#include <QMenu>
#include <functional>

namespace tovrel::native {

/// The "Other Playlist" submenu of the browser's rows: the recent playlist files, each with a button that forgets it,
/// and "Browse…". It is rebuilt every time it opens.
class OtherPlaylistMenu : public QMenu {
public:
    struct Handlers {
        /// Adds the browser's selection to that playlist file.
        std::function<void(const QString& file)> append;
        std::function<void(const QString& file)> forget;
        std::function<void()> browse;
    };

    OtherPlaylistMenu(Handlers handlers, QWidget* parent);

    void setRecentPlaylists(QStringList files) { recentPlaylists_ = std::move(files); }
    const QStringList& recentPlaylists() const { return recentPlaylists_; }

    void rebuild();
    /// -1 when no item stands for that file.
    int indexOf(const QString& file) const;
    /// The title of an item: the file's name and its folder's.
    static QString titleOf(const QString& file);

private:
    QAction* addRecentPlaylist(const QString& file);
    /// The whole menu tree that this belongs to, which a click on a button inside an item does not close by itself.
    void closeMenus();

    Handlers handlers_;
    QStringList recentPlaylists_;
};

}  // namespace tovrel::native
