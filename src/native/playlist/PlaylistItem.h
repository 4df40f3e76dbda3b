#pragma once

#include <QString>

class QJsonObject;

namespace tovrel::native {

/// One item of the playlist as the back end publishes it. Its id is stable for the item's life and never reused.
struct PlaylistItem {
    QString id;
    /// The file name.
    QString name;
    /// From the media's tags once inspected; may be empty.
    QString title;
    /// Where the item lives, without credentials.
    QString target;
    /// What inspection found, one fact a line; empty until then.
    QString detail;
    /// A local image file; empty until made.
    QString thumbnail;
    bool audio = false;
    /// Why the item last failed to play; empty when it has not.
    QString failure;

    static PlaylistItem fromJson(const QJsonObject& json);
};

/// The title, else the name; empty when it has neither.
QString shownName(const PlaylistItem& item);
/// The line under the title.
QString playlistDetailLine(const PlaylistItem& item, bool active);
/// Name, file, place and what inspection found.
QString playlistToolTip(const PlaylistItem& item);

}  // namespace tovrel::native
