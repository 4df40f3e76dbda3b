#pragma once

#include <QRect>
#include <QVariantMap>

namespace tovrel::native {

struct WindowFit {
    QRect frame;
    /// The size of the video view within that frame.
    QSize video;
    QSize minimum;
    /// The part of the screen that the window may cover.
    QRect screen;
    /// Width over height of the picture.
    double aspect = 0;
    /// The width that the video should have, as far as the limits allow.
    double videoWidth = 0;
};

/// The frame at which the video view has the picture's shape. It keeps the top edge and the horizontal centre where the
/// screen allows, and is the old frame when there is nothing to go by.
QRect fittedFrame(const WindowFit& fit);

/// The shape in which the player shows a video, from its `video-out-params`; 0 when it shows none.
double displayAspect(const QVariantMap& parameters);

}  // namespace tovrel::native
