/*
 * A form that is filled once from a profile and read back with profile() when the dialog is
 * confirmed. Its controls are public so that the dialog can set the focus.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "native/sources/Profile.h"
#include "native/widgets/Label.h"

namespace tovrel::native {

/// The fields of the dialog for SFTP, FTP and File Browser servers.
class ServerForm : public QWidget {
public:
    // An empty profile gives SFTP, port 22 and the folder "/".
    explicit ServerForm(const Profile& prefill);

    Profile profile() const;

    // The controls are both members and Qt children. They are destroyed before the QWidget base,
    // which removes them from its list of children, so they aren't deleted twice.
    QComboBox protocol{this};
    /// The server's URL for File Browser.
    QLineEdit host{this};
    QLineEdit port{this};
    QLineEdit user{this};
    QLineEdit password{this};
    QLineEdit folder{this};
    QCheckBox remember{"Remember the password", this};

private:
    void protocolChanged();
    void layoutRows();
    bool isFileBrowser() const { return protocol.currentData() == "filebrowser"; }
    int portNumber() const;

    Label protocolLabel_{"Protocol", theme::font(12), theme::dimText(), this};
    Label hostLabel_{"Host", theme::font(12), theme::dimText(), this};
    Label portLabel_{"Port", theme::font(12), theme::dimText(), this};
    Label userLabel_{"Username", theme::font(12), theme::dimText(), this};
    Label passwordLabel_{"Password", theme::font(12), theme::dimText(), this};
    Label folderLabel_{"Folder", theme::font(12), theme::dimText(), this};
    Label hint_{{}, theme::font(10), theme::dimText(), this};
};

}  // namespace tovrel::native
