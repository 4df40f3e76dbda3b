/*
 * Computes the frame that gives the video view the shape of its picture. `fittedFrame` takes the
 * chrome off the limits, lets `fittedVideo` choose a size within them, adds the chrome back and
 * keeps the result on the screen. An unknown shape, which `displayAspect` reports as 0, leaves the
 * frame as it is.
 */
#include "native/window/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace tovrel::native {
namespace {

constexpr double kNarrowestAspect = 0.5;
constexpr double kWidestAspect = 2.5;

bool isUsable(double measure) {
    return std::isfinite(measure) && measure > 0;
}

// Turns the height limits into widths, so that one clamp obeys both. With aspect 2, a smallest
// size of 400x300 and a largest of 1000x800, the width may be 600 to 1000.
QSizeF fittedVideo(double aspect, double wantedWidth, QSizeF smallest, QSizeF largest) {
    const double narrowest = std::max(smallest.width(), aspect * smallest.height());
    const double widest = std::min(largest.width(), aspect * largest.height());
    if (narrowest <= widest) {
        const double width = std::clamp(wantedWidth, narrowest, widest);
        return {width, width / aspect};
    }
    // No size of this shape satisfies both the window's minimum and the screen, so the picture gets bars.
    const double width = std::min(largest.width(), std::max(smallest.width(), wantedWidth));
    return {width, std::min(largest.height(), std::max(smallest.height(), width / aspect))};
}

}  // namespace

QRect fittedFrame(const WindowFit& fit) {
    const QSize chrome = (fit.frame.size() - fit.video).expandedTo({0, 0});
    const QSize largest = fit.screen.size() - chrome;
    if (!isUsable(fit.aspect) || !isUsable(fit.videoWidth) || largest.isEmpty()) {
        return fit.frame;
    }
    const double aspect = std::clamp(fit.aspect, kNarrowestAspect, kWidestAspect);
    const QSize smallest = (fit.minimum - chrome).expandedTo({1, 1});
    const QSize size = chrome + fittedVideo(aspect, fit.videoWidth, smallest, largest).toSize();

    const int centredLeft = fit.frame.x() + (fit.frame.width() - size.width()) / 2;
    // The size never exceeds the screen, so the bounds of both clamps are in order, as
    // `std::clamp` requires.
    const int left = std::clamp(centredLeft, fit.screen.x(), fit.screen.x() + fit.screen.width() - size.width());
    const int top = std::clamp(fit.frame.y(), fit.screen.y(), fit.screen.y() + fit.screen.height() - size.height());
    return {QPoint(left, top), size};
}

double displayAspect(const QVariantMap& parameters) {
    const double width = parameters.value("dw").toDouble();
    const double height = parameters.value("dh").toDouble();
    if (width < 1 || height < 1) {
        return 0;
    }
    // Covers 90, 270 and negative quarter turns: 1920x1080 at 270 gives 1080 / 1920 = 0.5625.
    const bool onItsSide = std::abs(parameters.value("rotate").toInt() % 180) == 90;
    return onItsSide ? height / width : width / height;
}

}  // namespace tovrel::native
