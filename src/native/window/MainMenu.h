#pragma once

#include <QAction>
#include <QMenu>

namespace tovrel::native {

class MainWindow;
class Sheets;
class WindowLayout;

/// The menus and their shortcuts. An item is also triggered by the window's button for the same thing, so whoever
/// carries a command out connects to its item alone.
class MainMenu : public QObject {
public:
    MainMenu(MainWindow& window, WindowLayout& layout, Sheets& sheets);

    /// Opens from the menu button, with the four menus as its submenus.
    QMenu root;
    QMenu applicationMenu{"Tovrel"};
    QMenu fileMenu{"File"};
    QMenu editMenu{"Edit"};
    QMenu viewMenu{"View"};

    QAction about;
    QAction checkForUpdates;
    QAction statisticsMenuItem;
    QAction quit;

    QAction connectToServer;
    QAction openLocal;
    QAction openURL;
    QAction openTorrent;
    QAction screenshot;
    QAction toggleRecording;
    QAction recordGIF;
    QAction showDownloads;
    QAction closeWindow;

    QAction cut;
    QAction copy;
    QAction paste;
    QAction selectAll;

    QAction fullscreen;
    QAction airplay;
    QAction networkSpeakers;
    QAction browserMenuItem;
    QAction focusSearch;
    QAction togglePlaylist;
    QAction showEqualizer;

private:
    void createMenu();
    void addItem(QMenu& menu, QAction& item, const QString& title, const QList<QKeySequence>& keys = {});
    void connectButtons();
    void connectEditing();
    void describeBrowserToggle(bool browserHidden);

    MainWindow& window_;
};

}  // namespace tovrel::native
