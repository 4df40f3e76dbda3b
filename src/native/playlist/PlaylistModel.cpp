/*
 * Holds the playlist's rows and the id of the active one, and answers the view's questions about
 * them. A new list resets the view, while a changed item, a new active id or a finished thumbnail
 * redraws just the rows concerned. Items are found by id through `rowOf`, so callers need not
 * track rows as the list changes.
 */
#include "native/playlist/PlaylistModel.h"

#include <QMimeData>
#include <algorithm>

#include "native/widgets/Theme.h"
#include "native/widgets/TovrelCell.h"

namespace tovrel::native {

PlaylistModel::PlaylistModel() {
    connect(&images_, &ThumbnailCache::loaded, this, &PlaylistModel::redraw);
}

void PlaylistModel::setItems(QList<PlaylistItem> items, const QString& current) {
    // A reset makes views forget their selection, so whoever needs it must take the ids before and
    // select them again after.
    beginResetModel();
    items_ = std::move(items);
    current_ = current;
    endResetModel();
}

int PlaylistModel::replaceItem(const PlaylistItem& item) {
    const int row = rowOf(item.id);
    if (row >= 0) {
        items_[row] = item;
        emit dataChanged(index(row), index(row));
    }
    return row;
}

void PlaylistModel::setCurrent(const QString& id) {
    // The old row must be looked up before `current_` changes, or its highlight would stay. Either
    // row may be -1, when nothing was active or the id is not in the list.
    const int before = rowOf(current_);
    current_ = id;
    for (const int row : {before, rowOf(current_)}) {
        if (row >= 0) {
            emit dataChanged(index(row), index(row));
        }
    }
}

int PlaylistModel::rowOf(const QString& id) const {
    // An empty `current_` means that nothing is active, so an empty id must not match even an item
    // without one.
    if (id.isEmpty()) {
        return -1;
    }
    const auto found = std::ranges::find(items_, id, &PlaylistItem::id);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

const PlaylistItem* PlaylistModel::currentItem() const {
    const int row = rowOf(current_);
    // The pointer leads into `items_` and holds only until the list next changes.
    return row < 0 ? nullptr : &items_.at(row);
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, being a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const PlaylistItem& item = items_.at(index.row());
    const bool active = !current_.isEmpty() && item.id == current_;
    switch (role) {
        case Qt::DisplayRole: return shownName(item).isEmpty() ? "Media" : shownName(item);
        case Qt::ForegroundRole: return active ? theme::accent() : theme::white(0.91);
        case Qt::ToolTipRole: return playlistToolTip(item);
        case Qt::DecorationRole: return preview(item);
        case TovrelCell::DetailRole: return playlistDetailLine(item, active);
        case TovrelCell::SymbolRole: return item.audio ? "soundwave" : "film";
        default: return {};
    }
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList PlaylistModel::mimeTypes() const {
    return {kDragType};
}

QMimeData* PlaylistModel::mimeData(const QModelIndexList& indexes) const {
    QModelIndexList inRowOrder = indexes;
    // Views may pass indexes in the order of selection. Sorted by row, rows picked as 4, then 1,
    // travel as 1, 4.
    std::sort(inRowOrder.begin(), inRowOrder.end());
    QStringList ids;
    for (const QModelIndex& index : inRowOrder) {
        if (index.row() < items_.size()) {
            ids.append(items_.at(index.row()).id);
        }
    }
    if (ids.isEmpty()) {
        // Without mime data the view starts no drag.
        return nullptr;
    }
    auto* mime = new QMimeData;
    mime->setData(kDragType, ids.join('\n').toUtf8());
    return mime;
}

QImage PlaylistModel::preview(const PlaylistItem& item) const {
    QImage image = images_.image(item.id);
    // `image` was fetched before the load is requested, so this call still returns a null image.
    // The cache's signal then leads to `redraw`, and the view asks again.
    if (image.isNull() && !item.thumbnail.isEmpty()) {
        images_.load(item.id, item.thumbnail);
    }
    return image;
}

void PlaylistModel::redraw(const QString& id) {
    // The item may have left the list while its thumbnail was loading; then there is no row to
    // redraw.
    if (const int row = rowOf(id); row >= 0) {
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
    }
}

}  // namespace tovrel::native
