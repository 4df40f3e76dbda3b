/*
 * Fades widgets by giving them an opacity effect and driving it from one shared animation. The
 * animation runs a share from 1 to 0, and each view's opacity is its starting alpha times that
 * share. Starting a fade first cancels the one before it, along with its callback.
 */
#include "native/widgets/Fade.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace tovrel::native {
namespace {

constexpr int kFadeMilliseconds = 180;

QGraphicsOpacityEffect* opacityEffect(const QWidget& view) {
    return qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
}

}  // namespace

double alphaOf(const QWidget& view) {
    const auto* effect = opacityEffect(view);
    return effect ? effect->opacity() : 1;
}

void setAlpha(QWidget& view, double alpha) {
    // A view that was never faded counts as 1, so setting it to 1 creates no effect.
    if (alphaOf(view) == alpha) {
        return;
    }
    if (!opacityEffect(view)) {
        view.setGraphicsEffect(new QGraphicsOpacityEffect(&view));
    }
    opacityEffect(view)->setOpacity(alpha);
    // An enabled effect draws through a pixmap even when it is opaque.
    opacityEffect(view)->setEnabled(alpha < 1);
}

Fade::Fade() {
    animation_.setDuration(kFadeMilliseconds);
    animation_.setEasingCurve(QEasingCurve::OutQuad);
    animation_.setStartValue(1.0);
    animation_.setEndValue(0.0);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, &animation_, [this](const QVariant& share) {
        for (const auto& [view, startAlpha] : views_) {
            // A view that starts at 0.5 stands at 0.25 when the share is 0.5.
            setAlpha(*view, startAlpha * share.toDouble());
        }
    });
    QObject::connect(&animation_, &QVariantAnimation::finished, &animation_, [this] {
        // The callback is taken out before it is called, so it may itself start another fade.
        if (const auto completed = std::exchange(completed_, nullptr)) {
            completed();
        }
    });
}

void Fade::start(const QList<QWidget*>& views, std::function<void()> completed) {
    cancel();
    for (QWidget* view : views) {
        // The pointers are not guarded: a view must live until the fade ends or is cancelled.
        views_.append({view, alphaOf(*view)});
    }
    completed_ = std::move(completed);
    animation_.start();
}

void Fade::cancel() {
    completed_ = nullptr;
    views_.clear();
    animation_.stop();
}

bool Fade::running() const {
    return animation_.state() == QAbstractAnimation::Running;
}

}  // namespace tovrel::native
