#pragma once

#include <QPoint>
#include <QTimer>
#include <optional>

class QMouseEvent;

namespace tovrel::native {

class MainWindow;

/// Lets the frameless main window be moved by its title band and resized by its edges.
class WindowFrame : public QObject {
    Q_OBJECT

public:
    explicit WindowFrame(MainWindow& window);

    /// The user is dragging an edge.
    bool inLiveResize() const { return liveResizeTimer_.isActive(); }

signals:
    void liveResizeEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handlePress(const QMouseEvent& event);
    bool handleMove(const QMouseEvent& event);
    bool handleDoubleClick(const QMouseEvent& event);

    Qt::Edges edgesAt(QPoint point) const;
    bool isTitleBand(QPoint point) const;
    void showCursorFor(Qt::Edges edges);

    MainWindow& window_;
    Qt::Edges cursorEdges_;
    std::optional<QPoint> titlePress_;
    QTimer liveResizeTimer_;
};

}  // namespace tovrel::native
