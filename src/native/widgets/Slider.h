#pragma once

#include <QWidget>

namespace tovrel::native {

/// A horizontal slider over real numbers. A press anywhere on the track takes the knob there.
///
/// Owners preview on `moved` and apply on `finished`: a drag then applies once, at its release, and a key at once.
class Slider : public QWidget {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    /// How far an arrow key moves the knob. A slider with a step takes the keyboard focus.
    void setStep(double step);

    /// Emits nothing.
    void setValue(double value);
    double value() const { return value_; }

    /// True while the user holds the knob.
    bool tracking() const { return tracking_; }
    /// Lets go of the knob without `finished`.
    void cancelTracking();

    /// The x of the knob's centre at a value.
    double knobCenter(double value) const;

    QSize sizeHint() const override;

signals:
    void moved(double value);
    void finished(double value);

protected:
    /// The value that a drag to `value` settles on, for sliders with stops.
    virtual double snapped(double value) const { return value; }
    /// The value that an arrow key in the direction, -1 or 1, moves to.
    virtual double stepped(double value, int direction) const { return value + direction * step_; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dragTo(double x);

    double minimum_ = 0;
    double maximum_ = 1;
    double step_ = 0;
    double value_ = 0;
    bool tracking_ = false;
    /// From the knob's centre to the press that took it, so that the knob does not jump under the pointer.
    double grabOffset_ = 0;
};

}  // namespace tovrel::native
