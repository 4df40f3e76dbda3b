/*
 * Keeps a long table quick by giving rows a usual height and measuring real ones only around the
 * top visible row. Resets, resizes and scrolls all lead to measureRowsAround, which marks what it
 * has measured so that no row is measured twice for the same width. Resizes and scrolls then emit
 * scrolled, after the heights are up to date.
 */
#include "native/widgets/MediaTable.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

#include "native/widgets/TovrelCell.h"

namespace tovrel::native {
namespace {

constexpr int kRowSpacing = 1;
/// More than the tallest screen shows.
constexpr int kMeasuredRowsEachWay = 64;
constexpr int kScrollStep = 20;

}  // namespace

MediaTable::MediaTable(QWidget* parent) : QTableView(parent) {
    setObjectName("mediaTable");
    setFrameShape(NoFrame);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setMouseTracking(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kScrollStep);
    viewport()->setAttribute(Qt::WA_Hover);
    horizontalHeader()->hide();
    // The single column fills the viewport, so the viewport's width is also the width rows are
    // measured for.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->hide();
    setUsualRowHeight(TovrelCell::kShortestRow);
    connect(this, &QTableView::doubleClicked, this, &MediaTable::opened);
}

void MediaTable::setUsualRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height + kRowSpacing);
}

MediaTable::RowRange MediaTable::visibleRows() const {
    const int first = rowAt(0);
    if (first < 0) {
        return {};
    }
    const int last = rowAt(viewport()->height() - 1);
    // With rows 5 to 12 on screen the count is 13 - 5 = 8. A negative last means that the rows end
    // above the bottom edge, so the count runs to the end of the model.
    return {first, (last < 0 ? model()->rowCount() : last + 1) - first};
}

QList<int> MediaTable::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectedIndexes()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MediaTable::selectOnly(int row) {
    // Changing the current index would scroll to it while auto-scroll is on, so it is switched off
    // and then restored.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    setAutoScroll(scrolls);
}

void MediaTable::scrollToRow(int row) {
    // Real heights must be in place before the target is worked out, and the scroll bar's range
    // must match them, or the table would stop at the wrong offset.
    measureRowsAround(row);
    updateGeometries();
    scrollTo(model()->index(row, 0));
}

void MediaTable::reset() {
    QTableView::reset();
    verticalHeader()->reset();
    // The marks belong to row numbers, not to content. Left in place, they would keep new rows
    // from being measured.
    measured_.clear();
    measureRowsAround(rowAt(0));
}

void MediaTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    measureRowsAround(rowAt(0));
    emit scrolled();
}

void MediaTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    measureRowsAround(rowAt(0));
    emit scrolled();
}

void MediaTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit opened();
        return;
    }
    QTableView::keyPressEvent(event);
}

void MediaTable::contextMenuEvent(QContextMenuEvent* event) {
    if (rowMenu_) {
        rowMenu_->popup(event->globalPos());
    }
}

void MediaTable::measureRowsAround(int row) {
    if (!model()) {
        return;
    }
    // The exchange stores the new width and compares the old one; a row's height may depend on its
    // width, so a change voids every mark.
    if (std::exchange(rowWidth_, viewport()->width()) != viewport()->width()) {
        measured_.clear();
    }
    const int rows = model()->rowCount();
    measured_.resize(static_cast<std::size_t>(rows));

    QStyleOptionViewItem option;
    option.rect.setWidth(rowWidth_);
    const int end = std::min(row + kMeasuredRowsEachWay, rows);
    // Row 100 of 1000 covers rows 36 to 163. A row of -1, which rowAt gives for an empty spot,
    // starts from 0.
    for (int next = std::max(row - kMeasuredRowsEachWay, 0); next < end; ++next) {
        // An element of a vector<bool> copied with auto is a proxy, so the assignment below writes
        // into measured_ itself. Declaring it bool would lose the mark.
        if (auto measured = measured_[static_cast<std::size_t>(next)]; !measured) {
            measured = true;
            setRowHeight(next, itemDelegate()->sizeHint(option, model()->index(next, 0)).height() + kRowSpacing);
        }
    }
}

}  // namespace tovrel::native
