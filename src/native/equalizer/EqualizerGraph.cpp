/*
 * Turns frequencies and gains into positions in a plot and paints a graph there: grid, band fills,
 * total curve, then numbered handles. The drawing helpers here and the mouse code of
 * TovrelEqualizerView share the same mapping methods, so a handle is hit where it is painted.
 * Nothing is kept between calls: a graph describes one size, and the bands and the curve come in
 * as arguments.
 */
#include "native/equalizer/EqualizerGraph.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "native/widgets/PlainText.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {

namespace {

constexpr int kGridFrequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr int kGridGainStep = 6;
constexpr double kHandleRadius = 7;
constexpr QSizeF kAxisLabel{40, 13};

// Steps the hue by 0.183 per band and wraps it at 1: index 0 gives 0.72, 1 gives 0.903, and 2
// gives 1.086 and so 0.086. The colours repeat from index 16 on.
QColor bandColor(int index, double alpha = 1) {
    constexpr int kPaletteSize = 16;
    return QColor::fromHsvF(std::fmod(0.72 + 0.183 * (index % kPaletteSize), 1.0), 0.65, 0.98, alpha);
}

void drawAxisText(QPainter& painter, const QRectF& frame, const QString& text) {
    painter.setFont(theme::digitsFont(10));
    painter.setPen(theme::white(0.48));
    drawPlainText(painter, frame, Qt::AlignLeft, text);
}

void drawGrid(QPainter& painter, const EqualizerGraph& graph) {
    const QRectF plot = graph.plot();
    QList<QLineF> lines;
    for (const int frequency : kGridFrequencies) {
        if (frequency <= graph.maximumFrequency) {
            const double x = graph.xForFrequency(frequency);
            lines.append({x, plot.top(), x, plot.bottom()});
            drawAxisText(painter, {QPointF(x - 8, graph.size.height() - 8 - kAxisLabel.height()), kAxisLabel},
                         frequency >= 1000 ? QString::number(frequency / 1000) + 'k' : QString::number(frequency));
        }
    }
    for (int gain = -graph.kGainLimit; gain <= graph.kGainLimit; gain += kGridGainStep) {
        const double y = graph.yForGain(gain);
        lines.append({plot.left(), y, plot.right(), y});
        drawAxisText(painter, {QPointF(6, y - kAxisLabel.height() / 2), kAxisLabel}, QString::asprintf("%+d", gain));
    }
    // The lines are collected and drawn last because each label sets its own pen.
    painter.setPen(QPen(theme::white(0.16), 0.5));
    painter.drawLines(lines);
    painter.setPen(QPen(theme::white(0.4), 1));
    painter.drawLine(QLineF(plot.left(), graph.yForGain(0), plot.right(), graph.yForGain(0)));
}

/// The values are sampled evenly on the logarithmic axis, so their index is their position.
QPolygonF lineThrough(const EqualizerGraph& graph, const QJsonArray& gains) {
    const QRectF plot = graph.plot();
    // Three values on a plot 720 wide lie 360 apart, at 0, 360 and 720. The lower bound of 1
    // avoids a division by zero for a single value.
    const double step = plot.width() / std::max<qsizetype>(gains.size() - 1, 1);
    QPolygonF line;
    for (const QJsonValue& gain : gains) {
        line.append({plot.left() + step * line.size(), graph.yForGain(gain.toDouble())});
    }
    return line;
}

void drawBand(QPainter& painter, const EqualizerGraph& graph, int index, const QPolygonF& line) {
    const QRectF plot = graph.plot();
    const QColor strong = bandColor(index, graph.enabled ? 0.32 : 0.1);
    QLinearGradient fill(plot.topLeft(), plot.bottomLeft());
    fill.setStops({{0, strong}, {0.5, bandColor(index, 0.03)}, {1, strong}});
    // Closes the curve along the 0 dB line, right end first since the curve ends there; the other
    // order would make the outline cross itself.
    QPolygonF area = line;
    area << QPointF(plot.right(), graph.yForGain(0)) << QPointF(plot.left(), graph.yForGain(0));

    // The stroke covers the fill's edge, so only the stroke pays for antialiasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(area);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(bandColor(index, graph.enabled ? 0.7 : 0.25), index == graph.selected ? 1.5 : 0.8));
    painter.drawPolyline(line);
}

void drawCurves(QPainter& painter, const EqualizerGraph& graph, const QJsonObject& curve) {
    // The clip must not outlive the curves: handles at the plot's edge reach beyond it.
    painter.save();
    painter.setClipRect(graph.plot());
    const QJsonArray bands = curve["bands"].toArray();
    for (int index = 0; index < bands.size(); ++index) {
        if (const QPolygonF line = lineThrough(graph, bands[index].toArray()); line.size() >= 2) {
            drawBand(painter, graph, index, line);
        }
    }
    painter.setPen(QPen(theme::white(graph.enabled ? 0.94 : 0.4), 2));
    painter.drawPolyline(lineThrough(graph, curve["total"].toArray()));
    painter.restore();
}

void drawHandle(QPainter& painter, const QPointF& centre, int index, bool selected) {
    const QPointF corner(kHandleRadius, kHandleRadius);
    const QRectF frame(centre - corner, centre + corner);
    painter.setBrush(bandColor(index));
    painter.setPen(selected ? QPen(Qt::white, 2) : QPen(bandColor(index), 1));
    painter.drawEllipse(frame);
    painter.setFont(theme::font(8, QFont::Bold));
    painter.setPen(Qt::black);
    painter.drawText(frame, Qt::AlignCenter, QString::number(index + 1));
}

}  // namespace

// Leaves 40 on the left, 16 on the right, 18 above and 30 below for the labels. The lower bound of
// 1 keeps divisions by the width or height valid in a tiny widget.
QRectF EqualizerGraph::plot() const {
    return {40, 18, std::max(size.width() - 56, 1.0), std::max(size.height() - 48, 1.0)};
}

// Equal ratios take equal widths: on an axis from 20 to 20000 Hz, 200 Hz lies at a third of the
// width. maximumFrequency has to be above kMinimumFrequency, or the divisor is zero or the clamp's
// bounds are reversed.
double EqualizerGraph::xForFrequency(double frequency) const {
    const double shown = std::clamp(frequency, kMinimumFrequency, maximumFrequency);
    return plot().left() +
           plot().width() * std::log(shown / kMinimumFrequency) / std::log(maximumFrequency / kMinimumFrequency);
}

// Puts +18 dB at the top edge and -18 dB at the bottom; gains beyond them are flattened onto the
// edge.
double EqualizerGraph::yForGain(double gain) const {
    return plot().center().y() - plot().height() * std::clamp<double>(gain, -kGainLimit, kGainLimit) / (2 * kGainLimit);
}

// A band whose kind has no gain sits on the 0 dB line, whatever its gain field holds.
QPointF EqualizerGraph::locationForPoint(const Band& band) const {
    return {xForFrequency(band.frequency), yForGain(band.hasGain() ? band.gain : 0)};
}

// The inverse of xForFrequency() for a distance: on a plot 720 wide that ends at 20000 Hz, 240 to
// the right multiplies the frequency by 10.
double EqualizerGraph::frequencyBeside(double frequency, double distance) const {
    return std::clamp(frequency * std::pow(maximumFrequency / kMinimumFrequency, distance / plot().width()),
                      kMinimumFrequency, maximumFrequency);
}

void EqualizerGraph::draw(QPainter& painter, const QList<Band>& points, const QJsonObject& curve) const {
    painter.fillRect(QRectF({}, size), theme::white(0.065));
    painter.setRenderHint(QPainter::Antialiasing);
    drawGrid(painter, *this);
    drawCurves(painter, *this, curve);
    // Later handles cover earlier ones, which is why hitPoint() searches from the end.
    for (int index = 0; index < points.size(); ++index) {
        drawHandle(painter, locationForPoint(points[index]), index, index == selected);
    }
    if (points.isEmpty()) {
        const QPointF corner(plot().left() + 18, yForGain(0) - 16 - kAxisLabel.height());
        drawAxisText(painter, {corner, QSizeF(plot().width(), kAxisLabel.height())},
                     "Drag from the center line to add a band");
    }
}

}  // namespace tovrel::native
