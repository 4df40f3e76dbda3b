#pragma once

#include <QAbstractListModel>

#include "native/playlist/PlaylistItem.h"
#include "native/widgets/ThumbnailCache.h"

namespace tovrel::native {

/// The rows of the playlist, for a `PlaylistCell`. Thumbnails are decoded when a row is first drawn and kept by item
/// id, which outlives any one version of the list.
class PlaylistModel : public QAbstractListModel {
public:
    /// The drag type of playlist rows: their ids, one a line.
    static constexpr const char* kDragType = "application/x-tovrel-playlist-items";

    PlaylistModel();

    void setItems(QList<PlaylistItem> items, const QString& current);
    /// Replaces the item with the same id, if there is one. Returns its row, or -1.
    int replaceItem(const PlaylistItem& item);
    void setCurrent(const QString& id);

    const QList<PlaylistItem>& items() const { return items_; }
    const QString& current() const { return current_; }
    /// -1 when no item has the id.
    int rowOf(const QString& id) const;
    /// Null when there is none.
    const PlaylistItem* currentItem() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    QImage preview(const PlaylistItem& item) const;
    void redraw(const QString& id);

    QList<PlaylistItem> items_;
    QString current_;
    mutable ThumbnailCache images_;
};

}  // namespace tovrel::native
