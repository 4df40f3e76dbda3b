/*
 * Fills the menus with the class's own actions, gives them shortcuts, and lets the window's
 * buttons trigger those same actions. The constructor first sets up the items, then connects
 * buttons and editing, and last ties the about, close, full screen and browser items to the
 * sheets, the window and the layout. The browser item and its button are reworded whenever the
 * layout changes its mode.
 */
#include "native/window/MainMenu.h"

#include <QApplication>

#include "native/widgets/PlainText.h"
#include "native/widgets/Sheet.h"
#include "native/widgets/Sheets.h"
#include "native/window/MainWindow.h"
#include "native/window/WindowLayout.h"

namespace tovrel::native {
namespace {

// Null when nothing has the focus or the focused widget is not a text field, so callers must test
// the result.
QLineEdit* focusedField() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

}  // namespace

MainMenu::MainMenu(MainWindow& window, WindowLayout& layout, Sheets& sheets) : window_(window) {
    createMenu();
    connectButtons();
    connectEditing();

    // The lambda refers to the caller's sheets, which must therefore stay alive as long as this
    // item can be triggered.
    connect(&about, &QAction::triggered, this, [&sheets] {
        sheets.present(std::make_unique<Sheet>("Tovrel", "Version " + QApplication::applicationVersion()));
    });
    connect(&closeWindow, &QAction::triggered, this, [this] {
        // The active window may be another one than the main window, so Ctrl+W closes whichever
        // the user is working in. The main window is the fallback when none is active.
        QWidget* active = QApplication::activeWindow();
        (active ? active : &window_)->close();
    });
    // A sheet holds the window's keys while it is up, but a quit must always quit.
    connect(&sheets, &Sheets::presented, this, [this](QDialog* dialog) { dialog->addAction(&quit); });
    connect(&fullscreen, &QAction::triggered, &layout, &WindowLayout::fullscreen);
    connect(&browserMenuItem, &QAction::triggered, &layout, &WindowLayout::toggleBrowser);
    connect(&layout, &WindowLayout::modeChanged, this,
            [this, &layout] { describeBrowserToggle(layout.browserHidden()); });
    // The signal tells of later changes alone, so the first wording is set by hand. It replaces
    // the fixed title given in createMenu.
    describeBrowserToggle(layout.browserHidden());
}

void MainMenu::createMenu() {
    addItem(applicationMenu, about, "About Tovrel");
    addItem(applicationMenu, checkForUpdates, "Check for Updates…");
    applicationMenu.addSeparator();
    // The Settings submenu is created and owned by applicationMenu, unlike the other menus, which
    // are members.
    addItem(*applicationMenu.addMenu("Settings"), statisticsMenuItem, "Show Statistics");
    statisticsMenuItem.setCheckable(true);
    applicationMenu.addSeparator();
    addItem(applicationMenu, quit, "Quit Tovrel", {{"Ctrl+Q"}});

    addItem(fileMenu, connectToServer, "Connect to Server…", {{"Ctrl+K"}});
    addItem(fileMenu, openLocal, "Open File or Folder…", {{"Ctrl+O"}});
    addItem(fileMenu, openURL, "Open HTTP Video URL…", {{"Ctrl+L"}});
    addItem(fileMenu, openTorrent, "Open Torrent or Magnet…", {{"Ctrl+T"}});
    addItem(fileMenu, screenshot, "Save Screenshot", {{"Ctrl+S"}});
    addItem(fileMenu, toggleRecording, "Record Video (R)");
    addItem(fileMenu, recordGIF, "Record GIF (Shift+R)");
    addItem(fileMenu, showDownloads, "Show Downloads in Finder");
    fileMenu.addSeparator();
    addItem(fileMenu, closeWindow, "Close Window", {{"Ctrl+W"}});

    addItem(editMenu, cut, "Cut", {{"Ctrl+X"}});
    addItem(editMenu, copy, "Copy", {{"Ctrl+C"}});
    addItem(editMenu, paste, "Paste", {{"Ctrl+V"}});
    addItem(editMenu, selectAll, "Select All", {{"Ctrl+A"}});

    // The first key of the list is the primary one, which the menu displays; the second works as
    // well.
    addItem(viewMenu, fullscreen, "Enter Full Screen", {{"F11"}, {"Ctrl+Meta+F"}});
    addItem(viewMenu, airplay, "AirPlay…");
    addItem(viewMenu, networkSpeakers, "Network Speakers…");
    addItem(viewMenu, browserMenuItem, "Hide Browser and Toolbar", {{"Ctrl+B"}});
    addItem(viewMenu, focusSearch, "Find Files…", {{"Ctrl+F"}});
    addItem(viewMenu, togglePlaylist, "Show / Hide Playlist", {{"Ctrl+Shift+P"}});
    addItem(viewMenu, showEqualizer, "Equalizer…");

    // The order here is the order of the submenus in root.
    for (QMenu* menu : {&applicationMenu, &fileMenu, &editMenu, &viewMenu}) {
        root.addMenu(menu);
    }
    // Qt can replay the press that closes a popup to the widget below. Pressing the menu button
    // while the menu is open would then close it and open it again at once.
    root.setAttribute(Qt::WA_NoMouseReplay);
}

// Sets one item up for both the menu and the window. The application-wide context lets its keys
// work from other windows of the program, and without auto-repeat a held shortcut triggers once.
void MainMenu::addItem(QMenu& menu, QAction& item, const QString& title, const QList<QKeySequence>& keys) {
    item.setText(menuTitle(title));
    item.setShortcuts(keys);
    item.setShortcutContext(Qt::ApplicationShortcut);
    item.setAutoRepeat(false);
    menu.addAction(&item);
    // A shortcut works only while its action belongs to something visible.
    window_.addAction(&item);
}

void MainMenu::connectButtons() {
    ControlBar& controls = window_.stage.controls;
    // Buttons go through trigger instead of calling the command themselves, so a disabled action
    // also stops its button. A new button for an existing item needs just a row here.
    const std::pair<QAbstractButton*, QAction*> buttons[] = {
        {&window_.toolbar.urlButton, &openURL},
        {&window_.toolbar.torrentButton, &openTorrent},
        {&window_.toolbar.localButton, &openLocal},
        {&window_.toolbar.connectButton, &connectToServer},
        {&window_.sidebar.playlistButton, &togglePlaylist},
        {&controls.browserButton, &browserMenuItem},
        {&controls.recordButton, &toggleRecording},
        {&controls.screenshotButton, &screenshot},
        {&controls.fullscreenButton, &fullscreen},
    };
    for (const auto& [button, item] : buttons) {
        connect(button, &QAbstractButton::clicked, item, &QAction::trigger);
    }

    QAbstractButton& menuButton = window_.windowButtons.menuButton;
    // The present window flags are passed along because setParent without them would turn the
    // popup into an embedded child widget. Once opened, root is a child of the window, which
    // deletes its children; this object must therefore be destroyed before the window.
    connect(&menuButton, &QAbstractButton::clicked, this, [this, &menuButton] {
        // Wayland places a popup only relative to the window that it belongs to.
        root.setParent(&window_, root.windowFlags());
        root.popup(menuButton.mapToGlobal(QPoint(0, menuButton.height() + 6)));
    });
}

// A text field takes these shortcuts for itself; this is for the same items chosen from the menu.
void MainMenu::connectEditing() {
    // Lambdas without captures convert to plain function pointers, which lets one table hold them
    // all.
    const std::pair<QAction*, void (*)(QLineEdit&)> edits[] = {
        {&cut, [](QLineEdit& field) { field.cut(); }},
        {&copy, [](QLineEdit& field) { field.copy(); }},
        {&paste, [](QLineEdit& field) { field.paste(); }},
    };
    for (const auto& [item, edit] : edits) {
        // The function pointer is copied into the handler because the table is gone when this
        // method returns. The focus is looked up at the time of the trigger, and without a focused
        // text field the item does nothing.
        connect(item, &QAction::triggered, this, [edit = edit] {
            if (QLineEdit* field = focusedField()) {
                edit(*field);
            }
        });
    }
    // Handled apart from the table because it also serves lists: a focused text field selects its
    // text, a focused item view its rows or cells.
    connect(&selectAll, &QAction::triggered, this, [] {
        if (QLineEdit* field = focusedField()) {
            field->selectAll();
        } else if (auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget())) {
            list->selectAll();
        }
    });
}

// The words name what the next click will do, so a hidden browser gives "Show". The tooltip, the
// accessible name and the menu item have to change together.
void MainMenu::describeBrowserToggle(bool browserHidden) {
    Button& button = window_.stage.controls.browserButton;
    button.setToolTip(browserHidden ? "Show browser and toolbar (⌘B)" : "Hide browser and toolbar (⌘B)");
    button.setAccessibleName(browserHidden ? "Show browser and toolbar" : "Hide browser and toolbar");
    browserMenuItem.setText(browserHidden ? "Show Browser and Toolbar" : "Hide Browser and Toolbar");
}

}  // namespace tovrel::native
