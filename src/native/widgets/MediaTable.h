#pragma once

#include <QTableView>

namespace tovrel::native {

/// The one-column table of the browser and the playlist, for rows drawn by a `TovrelCell`.
///
/// Rows differ in height, and only those near the screen are measured, so a listing of any length appears at once.
/// A double click or Return emits `opened`.
class MediaTable : public QTableView {
    Q_OBJECT

public:
    struct RowRange {
        int first = 0;
        int count = 0;
    };

    explicit MediaTable(QWidget* parent = nullptr);

    /// The height that a row is taken to have until it is measured.
    void setUsualRowHeight(int height);
    /// Shown on a right click, which first selects the row unless it is part of the selection.
    void setRowMenu(QMenu* menu) { rowMenu_ = menu; }

    RowRange visibleRows() const;
    /// In ascending order.
    QList<int> selectedRows() const;
    /// Makes the row the whole selection, without scrolling.
    void selectOnly(int row);
    void scrollToRow(int row);

    void reset() override;

signals:
    void opened();
    /// The table was scrolled or resized.
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void measureRowsAround(int row);

    QMenu* rowMenu_ = nullptr;
    /// The width that the rows marked in `measured_` were measured for.
    int rowWidth_ = 0;
    std::vector<bool> measured_;
};

}  // namespace tovrel::native
