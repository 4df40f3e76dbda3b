#pragma once

#include <QWidget>

namespace tovrel::native {

/// A frame measured upwards from the bottom left of an area of the given height, in Qt's coordinates.
inline QRect frameFromBottom(int areaHeight, int x, int y, int width, int height) {
    return {x, areaHeight - y - qMax(height, 0), qMax(width, 0), qMax(height, 0)};
}

/// Places a view by its distance from the bottom left of its parent. A negative size counts as 0.
inline void placeFromBottom(QWidget& view, int x, int y, int width, int height) {
    view.setGeometry(frameFromBottom(view.parentWidget()->height(), x, y, width, height));
}

/// A view's frame in the coordinates of its window.
inline QRect frameInWindow(const QWidget& view) {
    return {view.mapTo(view.window(), QPoint()), view.size()};
}

}  // namespace tovrel::native
