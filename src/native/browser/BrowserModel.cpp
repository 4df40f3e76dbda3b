/*
 * Holds the listed entries and serves their text, symbols and preview images to the view.
 * Thumbnails arrive in two steps: `setThumbnailPath()` notes the image file and asks for a redraw,
 * and drawing the row then makes `preview()` load it. When the cache reports the image loaded, the
 * row is redrawn once more and finds it. Everything is matched by entry path and not by row, so
 * results that come late still reach the right entry after a new listing.
 */
#include "native/browser/BrowserModel.h"

#include <algorithm>

#include "native/widgets/TovrelCell.h"

namespace tovrel::native {

BrowserModel::BrowserModel() {
    connect(&images_, &ThumbnailCache::loaded, this, &BrowserModel::redraw);
}

void BrowserModel::setEntries(QList<Entry> entries, const QString& searchedFolder) {
    beginResetModel();
    entries_ = std::move(entries);
    searchedFolder_ = searchedFolder;
    endResetModel();
}

int BrowserModel::rowOf(const QString& path) const {
    // A linear search; if a path occurs twice, the first row is returned.
    const auto found = std::ranges::find(entries_, path, &Entry::path);
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

void BrowserModel::setPreviewsEnabled(bool enabled) {
    previewsEnabled_ = enabled;
    // The noted image files are kept, so switching previews on again can load them without new
    // events.
    forgetImages();
}

void BrowserModel::setThumbnailPath(const QString& path, const QString& imageFile) {
    if (previewsEnabled_) {
        thumbnailPaths_.insert(path, imageFile);
        redraw(path);
    }
}

void BrowserModel::forgetThumbnailPaths() {
    thumbnailPaths_.clear();
    images_.abandonLoads();
}

void BrowserModel::forgetImages() {
    images_.clear();
    // With no entries the last row would be -1, which gives no valid index to report.
    if (!entries_.isEmpty()) {
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
    }
}

int BrowserModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant BrowserModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const Entry& entry = entries_.at(index.row());
    switch (role) {
        case Qt::DisplayRole: return entry.name;
        case Qt::ToolTipRole: return entry.path.isEmpty() ? entry.name : entry.path;
        case Qt::DecorationRole: return preview(entry.path);
        case TovrelCell::DetailRole: return detail(entry);
        case TovrelCell::SymbolRole: return symbolFor(entry);
        default: return {};
    }
}

Qt::ItemFlags BrowserModel::flags(const QModelIndex& index) const {
    // Folders cannot be dragged, nor can anything until a drag writer is set.
    const bool draggable = dragWriter_ && index.isValid() && !entries_.at(index.row()).dir;
    return QAbstractListModel::flags(index).setFlag(Qt::ItemIsDragEnabled, draggable);
}

QMimeData* BrowserModel::mimeData(const QModelIndexList& indexes) const {
    QModelIndexList inRowOrder = indexes;
    // The indexes may come in the order of selection. They compare by row first, so sorting gives
    // the order on screen.
    std::sort(inRowOrder.begin(), inRowOrder.end());
    QList<Entry> dragged;
    for (const QModelIndex& index : inRowOrder) {
        dragged.append(entries_.at(index.row()));
    }
    return dragWriter_ ? dragWriter_(dragged) : nullptr;
}

QString BrowserModel::detail(const Entry& entry) const {
    const QString subfolder = searchedFolder_.isEmpty() ? QString() : subfolderOf(entry, searchedFolder_);
    return subfolder.isEmpty() ? detailText(entry) : detailText(entry) + " · " + subfolder;
}

QImage BrowserModel::preview(const QString& path) const {
    QImage image = images_.image(path);
    if (image.isNull() && previewsEnabled_ && thumbnailPaths_.contains(path)) {
        // The image is returned as it was before this call, so this draw still gets a null one;
        // the cache's `loaded` signal brings the next. Since `data()` is const, the cache has to
        // be mutable.
        images_.load(path, thumbnailPaths_.value(path));
    }
    return image;
}

void BrowserModel::redraw(const QString& path) {
    // The entry may have left the list while its image was loading; then there is nothing to
    // redraw.
    if (const int row = rowOf(path); row >= 0) {
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
    }
}

}  // namespace tovrel::native
