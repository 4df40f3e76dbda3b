#pragma once

#include <QStringList>

class QMimeData;

// A target is what the back end can open: an absolute local path, an HTTP or HTTPS URL, or a magnet link.
namespace tovrel::native {

/// The target that a pasted or dropped text names; empty when it names none. Whether it exists is not tested.
QString TovrelOpenTarget(const QString& candidate);

/// Whether the clipboard or a drag holds data of a kind that can name a target.
bool TovrelOffersOpenPasteboardTypes(const QMimeData* pasteboard);
/// The first target on the clipboard or in a drag; empty when there is none.
QString TovrelOpenTargetFromPasteboard(const QMimeData* pasteboard);
/// Every target there, a text giving one for each line, up to the length of a playlist.
QStringList TovrelPlaylistTargetsFromPasteboard(const QMimeData* pasteboard);

/// A folder, a torrent file or a magnet link: something to choose from, which opens with the browser shown.
bool TovrelIsBrowsableTarget(const QString& target);

}  // namespace tovrel::native
