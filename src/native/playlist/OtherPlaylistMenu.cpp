/*
 * Builds a menu row by row from the stored recent files and passes each choice to the callbacks
 * its owner supplies. Files set from outside show up at the next rebuild, which opening the menu
 * triggers. Clicks on the buttons inside a row close the menus first and then run the callback.
 */
#include "native/playlist/OtherPlaylistMenu.h"

#include <QFileInfo>
#include <QWidgetAction>

#include "native/widgets/Button.h"

namespace tovrel::native {

OtherPlaylistMenu::OtherPlaylistMenu(Handlers handlers, QWidget* parent)
    : QMenu("Other Playlist", parent), handlers_(std::move(handlers)) {
    connect(this, &QMenu::aboutToShow, this, &OtherPlaylistMenu::rebuild);
    rebuild();
}

QString OtherPlaylistMenu::titleOf(const QString& file) {
    const QFileInfo info(file);
    // "/music/mix/a.m3u8" gives "a.m3u8 · mix", which tells files of the same name apart.
    return QString("%1 · %2").arg(info.fileName(), QFileInfo(info.path()).fileName());
}

void OtherPlaylistMenu::rebuild() {
    // Each row's action is a child of this menu, so clearing deletes it together with its widget.
    clear();
    for (const QString& file : recentPlaylists_) {
        // A skipped entry stays in `recentPlaylists_`, so a place in that list need not be the
        // same place in the menu.
        if (QFileInfo(file).isAbsolute() && file.startsWith('/')) {
            addRecentPlaylist(file);
        }
    }
    if (!actions().isEmpty()) {
        addSeparator();
    }
    addAction("Browse…", this, [this] {
        closeMenus();
        handlers_.browse();
    });
}

int OtherPlaylistMenu::indexOf(const QString& file) const {
    const QList<QAction*> items = actions();
    for (int index = 0; index < items.size(); ++index) {
        if (!items[index]->isSeparator() && items[index]->data().toString() == file) {
            return index;
        }
    }
    return -1;
}

QAction* OtherPlaylistMenu::addRecentPlaylist(const QString& file) {
    auto* row = new QWidget;
    row->setFixedSize(360, 30);
    auto* append = new Button(titleOf(file), row);
    append->setObjectName("append");
    append->setFlat(true);
    append->setTitleAlignment(Qt::AlignLeft);
    // The size of the menu's other items.
    append->setFont(font());
    append->setGeometry(10, 0, 314, 30);
    append->setToolTip(file);
    auto* forget = new TovrelSymbolButton("x-lg", "Remove from Recent Playlists", row);
    forget->setObjectName("forget");
    forget->setGeometry(332, 3, 24, 24);

    auto* item = new QWidgetAction(this);
    item->setDefaultWidget(row);
    item->setText(titleOf(file));
    item->setToolTip(file);
    item->setData(file);
    connect(item, &QAction::triggered, this, [this, file] { handlers_.append(file); });
    connect(append, &Button::clicked, this, [this, file] {
        closeMenus();
        handlers_.append(file);
    });
    connect(forget, &Button::clicked, this, [this, file] {
        closeMenus();
        handlers_.forget(file);
    });
    addAction(item);
    return item;
}

void OtherPlaylistMenu::closeMenus() {
    // Climbs from this menu through its parents and stops at the first that is no menu, so the
    // parent given to the constructor decides how much closes.
    for (QWidget* menu = this; qobject_cast<QMenu*>(menu); menu = menu->parentWidget()) {
        menu->close();
    }
}

}  // namespace tovrel::native
