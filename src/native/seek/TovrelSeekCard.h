#pragma once

#include <QAbstractButton>
#include <QImage>

namespace tovrel::native {

/// One preview point: its picture, its time and a dot that turns green once the point is buffered. A press, Space or
/// Return emits `clicked` at once.
class TovrelSeekCard : public QAbstractButton {
public:
    TovrelSeekCard(double moment, QWidget* parent);

    double moment() const { return moment_; }

    /// A point is ready once buffered with its picture made; it never goes back.
    void setReady(bool ready);
    bool ready() const { return ready_; }

    /// A null image shows the placeholder.
    void setPreview(QImage preview);
    const QImage& preview() const { return preview_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    double moment_;
    bool ready_ = false;
    QImage preview_;
};

}  // namespace tovrel::native
