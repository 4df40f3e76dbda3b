#pragma once

#include <QAbstractButton>

namespace tovrel::native {

/// A small round button of the title band.
class WindowButton : public QAbstractButton {
public:
    WindowButton(const QString& symbol, int symbolSize, const QString& description, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int symbolSize_;
};

/// What the window has in place of the desktop's decorations: close, minimize and zoom, and the button of the menus.
class WindowButtons : public QWidget {
public:
    explicit WindowButtons(QWidget* parent);

    WindowButton closeButton{"x-lg", 10, "Close", this};
    WindowButton miniaturizeButton{"dash-lg", 10, "Minimize", this};
    WindowButton zoomButton{"square", 8, "Zoom", this};
    WindowButton menuButton{"list", 12, "Menu", this};
};

}  // namespace tovrel::native
