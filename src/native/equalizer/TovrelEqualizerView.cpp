/*
 * Edits a list of bands with mouse and keyboard and paints them with a curve supplied from
 * outside. A press selects or creates a band and starts a Drag, moves go through dragTo(), and the
 * release ends in a final report or a change of shape. Geometry comes from graph(), built afresh
 * from the present size and state. selected_ indexes points_ or is -1, so code that alters the
 * list has to keep that true and drop a drag that would point at another band.
 */
#include "native/equalizer/TovrelEqualizerView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tovrel::native {

namespace {

constexpr int kMaxBands = 16;
// Wider than the 7 of the drawn handle, so a near miss still hits.
constexpr double kHitRadius = 13;
/// How near to the 0 dB line a press adds a band.
constexpr double kCreateDistance = 12;
/// How far the pointer may slip during a click.
constexpr double kClickTolerance = 2;
/// The drag that changes Q by a factor of e.
constexpr double kWidthDragScale = 100;
constexpr double kMinimumQ = 0.15;
constexpr double kMaximumQ = 18;

}  // namespace

TovrelEqualizerView::TovrelEqualizerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setToolTip(
        "Drag from the 0 dB line to add a band. Drag a point to change frequency and gain. Shift-drag right to widen, "
        "left to narrow. Click to change shape. Delete removes the selected band.");
}

void TovrelEqualizerView::setPoints(QList<Band> points) {
    // A list of the same length may arrive in mid-drag: the drag goes on, and the next move works
    // from its start again. With another length, selected_ may no longer mean the dragged band.
    if (points.size() != points_.size()) {
        drag_.reset();
    }
    points_ = std::move(points);
    selected_ = std::min<int>(selected_, points_.size() - 1);
    update();
}

void TovrelEqualizerView::setCurve(const QJsonObject& curve) {
    curve_ = curve;
    update();
}

void TovrelEqualizerView::setMaximumFrequency(double frequency) {
    // A frequency of 20 or less would leave the logarithmic axis no width, so the default stands
    // in; that covers a missing value read as 0.
    maximumFrequency_ = frequency > EqualizerGraph::kMinimumFrequency ? frequency : EqualizerGraph::kMaximumFrequency;
    update();
}

void TovrelEqualizerView::setBypassed(bool bypassed) {
    enabled_ = !bypassed;
    update();
}

EqualizerGraph TovrelEqualizerView::graph() const {
    return {.size = size(), .maximumFrequency = maximumFrequency_, .enabled = enabled_, .selected = selected_};
}

int TovrelEqualizerView::hitPoint(const QPointF& location) const {
    int index = points_.size() - 1;
    while (index >= 0 && QLineF(location, graph().locationForPoint(points_[index])).length() > kHitRadius) {
        --index;
    }
    return index;
}

void TovrelEqualizerView::reshapeSelected(int kind) {
    if (selected_ >= 0) {
        points_[selected_].setKind(kind);
        emit selectionChanged();
        report(true);
    }
}

void TovrelEqualizerView::cycleSelected() {
    if (selected_ >= 0) {
        reshapeSelected((points_[selected_].kind + 1) % kBandKinds.size());
    }
}

void TovrelEqualizerView::removeSelected() {
    if (selected_ >= 0) {
        // The selection passes to a neighbour, but the drag must not.
        drag_.reset();
        points_.removeAt(selected_);
        // Removing the last of three bands selects index 1, removing the first selects the band
        // that followed it, and removing the only one gives -1.
        selected_ = std::min<int>(selected_, points_.size() - 1);
        emit selectionChanged();
        report(true);
    }
}

void TovrelEqualizerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    graph().draw(painter, points_, curve_);
}

void TovrelEqualizerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setFocus();
    const QPointF down = event->position();
    selected_ = hitPoint(down);
    const bool created = selected_ < 0 && createsBandAt(down);
    if (created) {
        selected_ = points_.size();
        points_.append(Band{
            .frequency = graph().frequencyBeside(EqualizerGraph::kMinimumFrequency, down.x() - graph().plot().left())});
    }
    drag_.reset();
    if (selected_ >= 0) {
        drag_ = Drag{down, points_[selected_], created, event->modifiers().testFlag(Qt::ShiftModifier)};
    }
    emit selectionChanged();
    if (created) {
        emit changed(false);
    }
    update();
}

void TovrelEqualizerView::mouseMoveEvent(QMouseEvent* event) {
    setCursor(graph().plot().contains(event->position()) ? Qt::CrossCursor : Qt::ArrowCursor);
    if (drag_) {
        dragTo(event->position());
    }
}

void TovrelEqualizerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_) {
        return;
    }
    if (drag_->moved) {
        dragTo(event->position());
    }
    // A plain click changes the shape, but not one that created the band or was made with Shift;
    // those end in a final report, as a drag does.
    const bool clicked = !drag_->created && !drag_->moved && !drag_->widthDrag;
    drag_.reset();
    if (clicked) {
        cycleSelected();
    } else {
        report(true);
    }
}

void TovrelEqualizerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        removeSelected();
    } else {
        QWidget::keyPressEvent(event);
    }
}

bool TovrelEqualizerView::createsBandAt(const QPointF& location) const {
    return points_.size() < kMaxBands && graph().plot().contains(location) &&
           std::abs(location.y() - graph().yForGain(0)) < kCreateDistance;
}

// Works from the band as it was at the press, not from the last move, so clamping loses nothing:
// dragging past a limit and back restores the value. moved stays set once the pointer has gone
// beyond the tolerance, even if it returns.
void TovrelEqualizerView::dragTo(const QPointF& location) {
    constexpr double kGainLimit = EqualizerGraph::kGainLimit;
    const QLineF way(drag_->down, location);
    const Band& start = drag_->start;
    Band& band = points_[selected_];
    drag_->moved |= way.length() > kClickTolerance;
    if (drag_->widthDrag) {
        // 100 to the right divides Q by e, so 1 becomes 0.37 and the band widens.
        band.q = std::clamp(start.q * std::exp(-way.dx() / kWidthDragScale), kMinimumQ, kMaximumQ);
    } else {
        band.frequency = graph().frequencyBeside(start.frequency, way.dx());
        if (band.hasGain()) {
            // Y grows downwards, hence the minus: on a plot 240 high, 60 upwards adds 9 dB.
            const double rise = -2 * kGainLimit * way.dy() / graph().plot().height();
            band.gain = std::clamp(start.gain + rise, -kGainLimit, kGainLimit);
        }
    }
    report(false);
}

void TovrelEqualizerView::report(bool final) {
    emit changed(final);
    update();
}

}  // namespace tovrel::native
