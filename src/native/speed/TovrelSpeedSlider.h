#pragma once

#include "native/widgets/Slider.h"

namespace tovrel::native {

/// The speed slider: a drag settles on the common speeds when near one, an arrow key moves by a twentieth, unsnapped.
class TovrelSpeedSlider : public Slider {
public:
    explicit TovrelSpeedSlider(QWidget* parent);

protected:
    double snapped(double value) const override;
    double stepped(double value, int direction) const override;
};

/// The common speeds under the slider, each under the knob's place for it. Takes no input.
class TovrelSpeedMarks : public QWidget {
public:
    TovrelSpeedMarks(const Slider& slider, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Slider& slider_;
};

}  // namespace tovrel::native
