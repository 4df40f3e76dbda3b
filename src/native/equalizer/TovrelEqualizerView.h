#pragma once

#include <QWidget>
#include <optional>

#include "native/equalizer/EqualizerGraph.h"

namespace tovrel::native {

/// The equalizer's graph, and the editor of its bands. It computes no response: it draws the curve that it is given.
/// The setters emit nothing.
class TovrelEqualizerView : public QWidget {
    Q_OBJECT

public:
    explicit TovrelEqualizerView(QWidget* parent = nullptr);

    const QList<Band>& points() const { return points_; }
    void setPoints(QList<Band> points);
    void setCurve(const QJsonObject& curve);
    void setMaximumFrequency(double frequency);
    void setBypassed(bool bypassed);

    EqualizerGraph graph() const;
    /// -1 for none.
    int selected() const { return selected_; }
    /// The topmost band whose handle is near the location, or -1.
    int hitPoint(const QPointF& location) const;

    void reshapeSelected(int kind);
    void cycleSelected();
    void removeSelected();

signals:
    /// `final` is false while a drag goes on.
    void changed(bool final);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Drag {
        QPointF down;
        Band start;
        bool created = false;
        bool widthDrag = false;
        bool moved = false;
    };

    bool createsBandAt(const QPointF& location) const;
    void dragTo(const QPointF& location);
    void report(bool final);

    QList<Band> points_;
    QJsonObject curve_;
    double maximumFrequency_ = EqualizerGraph::kMaximumFrequency;
    bool enabled_ = true;
    int selected_ = -1;
    /// Always of the selected band.
    std::optional<Drag> drag_;
};

}  // namespace tovrel::native
