#pragma once

#include <QWidget>

namespace tovrel::native {

/// A view filled with one colour, which may be translucent.
class Panel : public QWidget {
public:
    explicit Panel(const QColor& color, QWidget* parent = nullptr, int cornerRadius = 0);

    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int cornerRadius_;
};

}  // namespace tovrel::native
