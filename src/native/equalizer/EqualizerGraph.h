#pragma once

#include <QJsonObject>
#include <QRectF>

#include "native/equalizer/Band.h"

class QPainter;

namespace tovrel::native {

/// The equalizer's graph at one size: where frequencies and gains lie in it, and how it is drawn.
struct EqualizerGraph {
    static constexpr double kMinimumFrequency = 20;
    static constexpr double kMaximumFrequency = 20000;
    static constexpr int kGainLimit = 18;

    QRectF plot() const;
    double xForFrequency(double frequency) const;
    double yForGain(double gain) const;
    QPointF locationForPoint(const Band& band) const;
    /// The frequency that lies `distance` to the right of another, as far as the axis goes.
    double frequencyBeside(double frequency, double distance) const;

    void draw(QPainter& painter, const QList<Band>& points, const QJsonObject& curve) const;

    QSizeF size;
    double maximumFrequency = kMaximumFrequency;
    /// A bypassed equalizer is drawn dimmed.
    bool enabled = true;
    int selected = -1;
};

}  // namespace tovrel::native
