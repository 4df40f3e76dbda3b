#pragma once

#include <QString>

class QJsonObject;

namespace tovrel::native {

/// One row of a listing.
struct Entry {
    QString name;
    /// On the source; unique within a listing.
    QString path;
    qint64 size = 0;
    bool dir = false;
    bool video = false;
    bool audio = false;

    static Entry fromJson(const QJsonObject& json);
};

/// "Folder", or the extension and the size.
QString detailText(const Entry& entry);
/// The symbol that stands for the entry while it has no preview.
QString symbolFor(const Entry& entry);
/// Where the entry lies below `folder`; empty when it lies directly in it.
QString subfolderOf(const Entry& entry, const QString& folder);

/// In capitals and without the dot; empty when the name has none.
QString extensionText(const QString& name);
/// The path without its last component. The root is its own parent.
QString parentFolder(const QString& path);

}  // namespace tovrel::native
