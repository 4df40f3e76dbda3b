#pragma once

#include <QStringList>

#include "native/browser/Entry.h"

class QMimeData;

namespace tovrel::native {

/// Where a drag onto the playlist comes from.
enum class DragOrigin { Playlist, Browser, Elsewhere };

/// The drag type of browser rows, which carries the generation of the listing that they belong to.
constexpr const char* kBrowserDragType = "application/x-tovrel-browser-rows";

/// The browser's files among the rows, for a drag; null when there is none. Folders cannot be dragged.
QMimeData* browserRowsForDrag(const QList<Entry>& rows, qint64 generation);
/// The paths of the dragged browser rows that come from that generation of the listing.
QStringList draggedBrowserPaths(const QMimeData& drag, qint64 generation);
/// The ids of dragged playlist rows.
QStringList draggedPlaylistIds(const QMimeData& drag);

/// The operation that a drag onto the playlist may end in: a move within it, a copy from elsewhere, or none.
Qt::DropAction playlistDropOperation(const QMimeData& drag, DragOrigin origin, Qt::DropActions offered);

}  // namespace tovrel::native
