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
    };
}

QString shownName(const PlaylistItem& item) {
    return item.title.isEmpty() ? item.name : item.title;
}

QString playlistDetailLine(const PlaylistItem& item, bool active) {
    if (active) {
        return "▶ Playing";
    }
    return item.audio ? "Audio" : extensionText(item.name);
}

QString playlistToolTip(const PlaylistItem& item) {
    return QString("%1\n%2\n%3\n\n%4")
        .arg(shownName(item), item.name, item.target, item.detail.isEmpty() ? "Reading metadata…" : item.detail);
}

}  // namespace tovrel::native
