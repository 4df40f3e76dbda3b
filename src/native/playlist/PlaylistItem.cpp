/*
 * Reads a playlist item from JSON and derives the texts shown for it. Fields that are missing or
 * of the wrong type become empty strings or false, so reading does not fail, and the text
 * functions put fallbacks in place of some empty fields.
 */
#include "native/playlist/PlaylistItem.h"

#include <QJsonObject>

#include "native/browser/Entry.h"

namespace tovrel::native {

PlaylistItem PlaylistItem::fromJson(const QJsonObject& json) {
    return {
        .id = json.value("id").toString(),
        .name = json.value("name").toString(),
        .title = json.value("title").toString(),
        .target = json.value("target").toString(),
        .detail = json.value("detail").toString(),
        .thumbnail = json.value("thumbnail").toString(),
        .audio = json.value("audio").toBool(),
        .failure = json.value("failure").toString(),
    };
}

QString shownName(const PlaylistItem& item) {
    return item.title.isEmpty() ? item.name : item.title;
}

QString playlistDetailLine(const PlaylistItem& item, bool active) {
    // Being active outranks an earlier failure, so an item that is played again does not read as
    // failed.
    if (active) {
        return "▶ Playing";
    }
    if (!item.failure.isEmpty()) {
        return "Failed";
    }
    return item.audio ? "Audio" : extensionText(item.name);
}

QString playlistToolTip(const PlaylistItem& item) {
    // The four texts go in with one `arg` call, so a "%1" inside a file name stays as it is.
    const QString text =
        QString("%1\n%2\n%3\n\n%4")
            .arg(shownName(item), item.name, item.target, item.detail.isEmpty() ? "Reading metadata…" : item.detail);
    return item.failure.isEmpty() ? text : text + "\n\nCould not play: " + item.failure;
}

}  // namespace tovrel::native
