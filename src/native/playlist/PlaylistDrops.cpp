/*
 * Packs dragged rows into mime data, reads them back at the drop, and picks the action a drag may
 * end in. Browser files travel as a JSON array in which each path carries the generation of its
 * listing, and reading keeps those of the generation asked for. Playlist rows travel as plain ids,
 * one a line.
 */
#include "native/playlist/PlaylistDrops.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include "native/playlist/PlaylistModel.h"
#include "native/window/OpenTarget.h"

namespace tovrel::native {

QMimeData* browserRowsForDrag(const QList<Entry>& rows, qint64 generation) {
    QJsonArray files;
    for (const Entry& row : rows) {
        if (!row.dir) {
            files.append(QJsonObject{{"path", row.path}, {"generation", generation}});
        }
    }
    if (files.isEmpty()) {
        return nullptr;
    }
    auto* drag = new QMimeData;
    drag->setData(kBrowserDragType, QJsonDocument(files).toJson(QJsonDocument::Compact));
    return drag;
}

QStringList draggedBrowserPaths(const QMimeData& drag, qint64 generation) {
    QStringList paths;
    // Absent or malformed data parses to an empty array, so the result is then an empty list.
    for (const QJsonValue& row : QJsonDocument::fromJson(drag.data(kBrowserDragType)).array()) {
        const QJsonObject fields = row.toObject();
        // A generation that is missing or not an integer reads as -1, which matches no listing
        // numbered from 0 up.
        if (fields.value("generation").toInteger(-1) == generation && fields.value("path").isString()) {
            paths.append(fields.value("path").toString());
        }
    }
    return paths;
}

QStringList draggedPlaylistIds(const QMimeData& drag) {
    // Skipping empty parts makes absent data give no ids, not a single empty one.
    return QString::fromUtf8(drag.data(PlaylistModel::kDragType)).split('\n', Qt::SkipEmptyParts);
}

Qt::DropAction playlistDropOperation(const QMimeData& drag, DragOrigin origin, Qt::DropActions offered) {
    switch (origin) {
        case DragOrigin::Playlist: return Qt::MoveAction;
        case DragOrigin::Browser: return offered.testFlag(Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
        case DragOrigin::Elsewhere:
            return TovrelOffersOpenPasteboardTypes(&drag) && offered.testFlag(Qt::CopyAction) ? Qt::CopyAction
                                                                                              : Qt::IgnoreAction;
    }
    return Qt::IgnoreAction;
}

}  // namespace tovrel::native
