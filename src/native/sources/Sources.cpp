/*
 * Connects the menu and sidebar to the ways of opening a source, and sends the outcome to the back
 * end as actions. The back end supplies the saved sources through receiveHosts(); choosing one
 * either connects at once or shows a login form first. Forms and saved sources meet in
 * connectTo(), while torrents and local files send actions of their own. profile_ holds the latest
 * source chosen or tried, and prefills the server dialog.
 */
#include "native/sources/Sources.h"

#include "native/Action.h"
#include "native/sources/ServerForm.h"
#include "native/sources/UrlForm.h"
#include "native/widgets/FilePanel.h"
#include "native/widgets/PlainText.h"
#include "native/widgets/Sheet.h"
#include "native/widgets/Sheets.h"
#include "native/window/MainMenu.h"
#include "native/window/Sidebar.h"

namespace tovrel::native {

namespace {

constexpr char kUrlExplanation[] =
    "Paste a direct HTTP or HTTPS video link. Add a username and password if the server requires HTTP Basic "
    "authentication.";

// Shared by the magnet field and the file panel; an empty target sends nothing.
void sendTorrent(const QString& target) {
    if (!target.isEmpty()) {
        TovrelSendAction("torrent", {{"path", target}});
    }
}

}  // namespace

Sources::Sources(Sidebar& sidebar, MainMenu& menu, Sheets& sheets) : sidebar_(sidebar), sheets_(sheets) {
    // Leaves profile_ as it is, so the dialog opens with the last server tried, whereas the URL
    // form below starts empty.
    connect(&menu.connectToServer, &QAction::triggered, this, [this] { showServerDialog(); });
    connect(&menu.openURL, &QAction::triggered, this, [this] { showURL({}); });
    connect(&menu.openTorrent, &QAction::triggered, this, &Sources::openTorrent);
    connect(&menu.openLocal, &QAction::triggered, this, &Sources::openLocal);
    // activated() comes from a choice by the user, not from changes in code, so refilling the list
    // in receiveHosts() doesn't open a source.
    connect(&sidebar.sourcePopup, &QComboBox::activated, this, &Sources::selectSource);
    connect(&sidebar.removeSourceButton, &QPushButton::clicked, this, &Sources::showRemoveSources);
}

// Replaces the whole list. The popup's first entry is a heading, so popup item 1 stands for
// hosts_[0]; selectSource() relies on both being filled in the same order.
void Sources::receiveHosts(const Event& event) {
    hosts_.clear();
    sidebar_.sourcePopup.clear();
    sidebar_.sourcePopup.addItem("Saved sources");
    for (const QJsonValue host : event.list("hosts")) {
        hosts_.append(host.toObject());
        sidebar_.sourcePopup.addItem(savedSourceTitle(hosts_.last()));
    }
    sidebar_.removeSourceButton.setEnabled(!hosts_.isEmpty());
}

void Sources::selectSource(int item) {
    // Item 0 is the heading, and opens nothing.
    if (item < 1 || item > hosts_.size()) {
        return;
    }
    // Stored before the switch, because showServerDialog() takes its prefill from profile_.
    profile_ = hosts_[item - 1];
    switch (reconnectionOf(profile_)) {
        case Reconnection::AtOnce: connectTo(profile_); break;
        case Reconnection::AskForUrlLogin: showURL(profile_); break;
        case Reconnection::AskForServerLogin: showServerDialog(); break;
    }
}

std::unique_ptr<QMenu> Sources::removeSourcesMenu() const {
    auto menu = std::make_unique<QMenu>("Remove saved source");
    menu->setToolTipsVisible(true);
    // A disabled entry that serves as the menu's heading.
    menu->addAction("Remove from saved sources")->setEnabled(false);
    for (const Profile& host : hosts_) {
        QAction* item = menu->addAction(menuTitle(savedSourceTitle(host)));
        item->setToolTip("Remove this history entry and its saved password");
        item->setData(host);
        // Holds a copy of the profile, so the right source is removed even if receiveHosts()
        // replaces hosts_ while the menu is open.
        connect(item, &QAction::triggered, [host] { TovrelSendAction("forget-source", {{"config", host}}); });
    }
    return menu;
}

void Sources::showRemoveSources() {
    const QWidget& button = sidebar_.removeSourceButton;
    // popup() returns at once, so the menu is kept in a member; opening it again replaces the
    // previous one.
    removeMenu_ = removeSourcesMenu();
    removeMenu_->popup(button.mapToGlobal(button.rect().bottomLeft()));
}

void Sources::showServerDialog(const Profile& pending) {
    profile_ = pending;
    showServerDialog();
}

void Sources::showServerDialog() {
    auto sheet = std::make_unique<Sheet>("Connect to a server", "Browse and stream from FTP, SFTP, or File Browser.",
                                         QStringList{"Connect", "Cancel"});
    // A torrent or URL profile left in profile_ doesn't fit this form, which then starts empty.
    auto* form = new ServerForm(isServerProfile(profile_) ? profile_ : Profile());
    sheet->setAccessory(form);
    form->host.setFocus();
    // The form is read when the button is pressed, so what the user has typed is sent, not the
    // prefill.
    sheet->onButton(0, [this, form] { connectTo(form->profile()); });
    sheets_.present(std::move(sheet));
}

// A message takes the place of the usual explanation. The focus goes to the URL when it is empty,
// and otherwise to the username, as when a saved link needs its login again.
void Sources::showURL(const Profile& prefill, const QString& message) {
    auto sheet = std::make_unique<Sheet>("Open video URL", message.isEmpty() ? kUrlExplanation : message,
                                         QStringList{"Open Video", "Cancel"});
    auto* form = new UrlForm(prefill);
    sheet->setAccessory(form);
    (form->url.text().isEmpty() ? form->url : form->user).setFocus();
    sheet->onButton(0, [this, form] { connectTo(form->profile()); });
    sheets_.present(std::move(sheet));
}

// Both choices end in sendTorrent(): a magnet link with its surrounding spaces removed, or the
// path picked in a file panel that the second button opens.
void Sources::openTorrent() {
    auto sheet = std::make_unique<Sheet>(
        "Open torrent or magnet link",
        "Paste a magnet link, or choose a .torrent file. Its files appear in the browser and download as needed.",
        QStringList{"Open Magnet", "Choose .torrent…", "Cancel"});
    auto* magnet = new QLineEdit;
    magnet->resize(440, 28);
    magnet->setPlaceholderText("magnet:?xt=…");
    sheet->setAccessory(magnet);
    sheet->onButton(0, [magnet] { sendTorrent(magnet->text().trimmed()); });
    sheet->onButton(1, [this] {
        sheets_.present(std::make_unique<FilePanel>(FilePanel::Options{.extensions = {"torrent"}}, sendTorrent));
    });
    sheets_.present(std::move(sheet));
}

void Sources::openLocal() {
    const auto open = [](const QString& path) { TovrelSendAction("local", {{"path", path}}); };
    sheets_.present(std::make_unique<FilePanel>(FilePanel::Options{FilePanel::Purpose::OpenFileOrFolder}, open));
}

void Sources::connectTo(const Profile& profile) {
    // Remembered before anything is known of the outcome, so a failed attempt can be corrected in
    // the server dialog without typing it all again.
    profile_ = profile;
    TovrelSendAction("connect", {{"config", profile}});
}

}  // namespace tovrel::native
