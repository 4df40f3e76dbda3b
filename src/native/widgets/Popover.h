#pragma once

#include <QWidget>

namespace tovrel::native {

/// A small panel that opens above a button and closes on Escape or a click elsewhere. While one is open, the chrome
/// over the video does not fade.
class Popover : public QWidget {
    Q_OBJECT

public:
    explicit Popover(QSize size, QWidget* parent = nullptr);

    void showFrom(const QWidget& anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

/// Fills a sheet or a popover with the raised ground and draws its outline.
void paintRaisedGround(QWidget& view);

}  // namespace tovrel::native
