#pragma once

#include <QAbstractListModel>
#include <functional>

#include "native/browser/Entry.h"
#include "native/widgets/ThumbnailCache.h"

namespace tovrel::native {

/// The rows of the browser with their previews, for a `TovrelCell`. A preview is decoded when its row is first drawn.
class BrowserModel : public QAbstractListModel {
public:
    /// Packs dragged rows for whoever takes the drop; null refuses the drag.
    using DragWriter = std::function<QMimeData*(const QList<Entry>& dragged)>;

    BrowserModel();

    /// With a `searchedFolder`, each row also tells where below that folder it was found.
    void setEntries(QList<Entry> entries, const QString& searchedFolder = {});
    const QList<Entry>& entries() const { return entries_; }
    /// -1 when no entry has the path.
    int rowOf(const QString& path) const;

    void setPreviewsEnabled(bool enabled);
    void setThumbnailPath(const QString& path, const QString& imageFile);
    const QHash<QString, QString>& thumbnailPaths() const { return thumbnailPaths_; }
    /// For a new listing. The decoded images stay, so that rows which are still there do not flicker.
    void forgetThumbnailPaths();
    /// For a new source, whose paths may be the same as the old one's.
    void forgetImages();

    void setDragWriter(DragWriter writer) { dragWriter_ = std::move(writer); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    QString detail(const Entry& entry) const;
    QImage preview(const QString& path) const;
    void redraw(const QString& path);

    QList<Entry> entries_;
    QString searchedFolder_;
    bool previewsEnabled_ = true;
    QHash<QString, QString> thumbnailPaths_;
    mutable ThumbnailCache images_;
    DragWriter dragWriter_;
};

}  // namespace tovrel::native
