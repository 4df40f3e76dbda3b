/*
 * Decides from a saved profile's fields how it can be reopened and how it is titled. Absent fields
 * read as empty or false, so an empty profile asks for a server login.
 */
#include "native/sources/Profile.h"

namespace tovrel::native {

namespace {

bool isHttp(const QString& protocol) {
    return protocol == "http" || protocol == "https";
}

}  // namespace

Reconnection reconnectionOf(const Profile& profile) {
    const QString protocol = profile["protocol"].toString();
    // Comes before the protocol cases: a remembered login opens at once whatever the protocol.
    if (protocol == "torrent" || profile["remember"].toBool()) {
        return Reconnection::AtOnce;
    }
    if (isHttp(protocol)) {
        return profile["user"].toString().isEmpty() ? Reconnection::AtOnce : Reconnection::AskForUrlLogin;
    }
    return Reconnection::AskForServerLogin;
}

QString savedSourceTitle(const Profile& profile) {
    const QString protocol = profile["protocol"].toString();
    const QString host = profile["host"].toString();
    const QString user = profile["user"].toString();
    // A label that isn't a string falls back to "Video URL" or the host, giving for instance
    // "HTTPS · Video URL · media.example.com"; an empty string is kept as it is.
    const QJsonValue label = profile["label"];
    if (protocol == "torrent") {
        return label.isString() ? "Torrent · " + label.toString() : "Torrent";
    }
    if (isHttp(protocol)) {
        return protocol.toUpper() + " · " + label.toString("Video URL") + " · " + host;
    }
    if (protocol == "filebrowser") {
        return "File Browser · " + user + "@" + label.toString(host);
    }
    return protocol.toUpper() + " · " + user + "@" + host;
}

bool isServerProfile(const Profile& profile) {
    return QStringList{"sftp", "ftp", "filebrowser"}.contains(profile["protocol"].toString());
}

}  // namespace tovrel::native
