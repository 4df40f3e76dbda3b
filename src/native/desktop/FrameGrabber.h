#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "native/player/Player.h"

namespace tovrel::native {

/// Takes the picture of a served presentation at a moment, on a libmpv handle of its own that decodes video alone and
/// shows nothing. Main thread only.
class FrameGrabber : public QObject {
    Q_OBJECT

public:
    FrameGrabber();
    /// Cancels the grab in progress.
    ~FrameGrabber() override;

    /// `done` runs once, on the main thread: with the picture, or with a null image when the presentation cannot be
    /// read, when a later grab or `cancel` overtakes this one, or when it takes too long.
    void grab(const QString& url, double seconds, std::function<void(const QImage&)> done);
    void cancel();

private:
    bool create();
    void finish(const QImage& image);
    QImage picture();

    Player player_;
    bool created_ = false;
    std::function<void(const QImage&)> done_;
    QString url_;
    double seconds_ = 0;
    QTimer patience_;
};

}  // namespace tovrel::native
