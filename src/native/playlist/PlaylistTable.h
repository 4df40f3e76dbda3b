#pragma once

#include <functional>

#include "native/widgets/MediaTable.h"

namespace tovrel::native {

/// The table of the playlist. Delete and Backspace remove the selection; drops land between rows, never on one.
///
/// Whoever owns the playlist decides what a drop means, through the two callbacks: `validateDrop` gives the operation
/// that a drag may end in (`Qt::IgnoreAction` refuses it), and `acceptDrop` takes it above a row.
class PlaylistTable : public MediaTable {
    Q_OBJECT

public:
    using DropValidator = std::function<Qt::DropAction(const QDropEvent& drag)>;
    using DropTaker = std::function<bool(const QDropEvent& drag, int row)>;

    explicit PlaylistTable(QWidget* parent = nullptr);

    void setDropHandlers(DropValidator validate, DropTaker accept);
    /// The row above which a drop at a point of the viewport lands, from 0 to the number of rows.
    int dropRowAt(QPoint point) const;

signals:
    void removeItems();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool offer(QDropEvent& drag);
    void showDropRow(int row);

    DropValidator validateDrop_;
    DropTaker acceptDrop_;
    /// Where the line between rows is drawn during a drag; -1 when none is.
    int dropRow_ = -1;
};

}  // namespace tovrel::native
