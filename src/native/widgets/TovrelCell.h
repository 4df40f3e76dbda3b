#pragma once

#include <QAbstractItemDelegate>

namespace tovrel::native {

/// Draws a row of media: a preview, a title that wraps and a line of detail.
///
/// The model gives the title as `Qt::DisplayRole` (coloured by `Qt::ForegroundRole`, if any), the preview as a `QImage`
/// in `Qt::DecorationRole`, and the roles below.
class TovrelCell : public QAbstractItemDelegate {
public:
    enum Role {
        DetailRole = Qt::UserRole,
        /// The name of the symbol that stands in for a missing preview.
        SymbolRole,
    };

    struct Layout {
        QRect preview;
        QRect title;
        QRect detail;
        bool titleWraps = true;
    };

    static constexpr int kShortestRow = 56;

    using QAbstractItemDelegate::QAbstractItemDelegate;

    /// The frames within a row of that size.
    virtual Layout layout(QSize row) const;
    virtual int rowHeight(const QString& title, int rowWidth) const;
    static QFont titleFont();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    virtual QColor symbolColor() const;

private:
    void paintPreview(QPainter& painter, const QRect& frame, const QModelIndex& index) const;
};

}  // namespace tovrel::native
