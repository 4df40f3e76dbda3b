/*
 * Fills the server dialog's fields from a profile and turns them back into one. The protocol
 * choice decides which fields show, what they are called and which keys they are written to.
 * protocolChanged() brings all of that in line, both at construction and on each later change.
 */
#include "native/sources/ServerForm.h"

#include <QRegularExpression>

#include "native/widgets/Frames.h"

namespace tovrel::native {

namespace {

constexpr int kSshPort = 22;
constexpr int kFtpPort = 21;
// Rows are placed by their distance from the bottom, so later rows have smaller values: 244, 209,
// 174 and so on.
constexpr int kTopRowY = 244;
constexpr int kRowPitch = 35;

}  // namespace

ServerForm::ServerForm(const Profile& prefill) {
    resize(440, 278);
    protocol.addItem("SFTP", "sftp");
    protocol.addItem("FTP", "ftp");
    protocol.addItem("File Browser", "filebrowser");
    // findData() gives -1 for an absent or unknown protocol, which becomes 0, SFTP.
    protocol.setCurrentIndex(qMax(0, protocol.findData(prefill["protocol"].toString())));
    host.setText(prefill[isFileBrowser() ? "source" : "host"].toString());
    port.setText(QString::number(prefill["port"].toInt(kSshPort)));
    user.setText(prefill["user"].toString());
    password.setEchoMode(QLineEdit::Password);
    password.setText(prefill["password"].toString());
    folder.setText(prefill["path"].toString("/"));
    remember.setChecked(prefill["remember"].toBool());

    placeFromBottom(remember, 90, 24, 340, 24);
    placeFromBottom(hint_, 0, 0, 440, 18);
    // Called by hand because the signal is connected only afterwards, when the fields are already
    // filled.
    protocolChanged();
    connect(&protocol, &QComboBox::currentIndexChanged, this, &ServerForm::protocolChanged);
}

// One text field serves two keys: for File Browser it is the source and the host is empty, for the
// others the reverse. The typed password is included whether or not it is to be remembered.
Profile ServerForm::profile() const {
    return {
        {"protocol", protocol.currentData().toString()},
        {"source", isFileBrowser() ? host.text() : QString()},
        {"host", isFileBrowser() ? QString() : host.text()},
        {"port", isFileBrowser() ? 0 : portNumber()},
        {"user", user.text()},
        {"password", password.text()},
        {"path", folder.text()},
        {"remember", remember.isChecked()},
    };
}

void ServerForm::protocolChanged() {
    const bool fileBrowser = isFileBrowser();
    port.setHidden(fileBrowser);
    portLabel_.setHidden(fileBrowser);
    hostLabel_.setText(fileBrowser ? "Server URL" : "Host");
    host.setPlaceholderText(fileBrowser ? "https://files.example.com/filebrowser/" : "media.example.com");
    hint_.setText(fileBrowser ? "Use your File Browser login and its URL, including any base path."
                              : "SFTP encrypts your connection. FTP sends credentials in plaintext.");
    // An empty port or either default follows the protocol: 22 becomes 21 on a switch to FTP,
    // while a typed 2222 stays. For File Browser the hidden text is left alone.
    if (const int typed = portNumber(); !fileBrowser && (typed == 0 || typed == kFtpPort || typed == kSshPort)) {
        port.setText(QString::number(protocol.currentData() == "ftp" ? kFtpPort : kSshPort));
    }
    layoutRows();
}

void ServerForm::layoutRows() {
    const std::pair<Label*, QWidget*> rows[] = {
        {&protocolLabel_, &protocol}, {&hostLabel_, &host},         {&portLabel_, &port},
        {&userLabel_, &user},         {&passwordLabel_, &password}, {&folderLabel_, &folder},
    };
    int y = kTopRowY;
    for (const auto& [label, control] : rows) {
        // Skipped before y moves on, so the rows below close the gap.
        if (control == &port && isFileBrowser()) {
            continue;
        }
        placeFromBottom(*label, 0, y + 4, 85, 20);
        placeFromBottom(*control, 90, y, 340, 26);
        // Set on each layout, since the host's label changes with the protocol.
        control->setAccessibleName(label->text());
        y -= kRowPitch;
    }
}

// Reads the leading digits: "2222x" gives 2222, and text that doesn't start with a digit gives 0.
// The port's range isn't checked here.
int ServerForm::portNumber() const {
    // Nine digits fit an int, and are as clearly out of range as more would be.
    return QRegularExpression("^[0-9]{1,9}").match(port.text().trimmed()).captured().toInt();
}

}  // namespace tovrel::native
