#pragma once

#include <QWidget>

namespace tovrel::native {

/// The line between the sidebar and the stage. The view is wider than the line, so that it is easy to take hold of.
class Divider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 1;

    explicit Divider(QWidget* parent);

    void placeAt(int x);

signals:
    void dragged(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int grabOffset_ = 0;
};

}  // namespace tovrel::native
