#pragma once

#include <QImage>
#include <functional>

namespace tovrel::native {

/// What `Playback` and the chrome need of an output that plays on another device.
class RemotePlayback {
public:
    virtual ~RemotePlayback() = default;

    virtual void seekTo(double seconds) = 0;
    virtual void setPlaybackPaused(bool paused) = 0;
    /// Called on every report tick. The output may end during the call.
    virtual void update() = 0;
    /// Ends the output. With `returning`, playback goes on here.
    virtual void stopReturningToLocal(bool returning) = 0;

    /// How far ahead the device buffers.
    virtual void setBufferSeconds(double seconds) = 0;
    /// Hands the frame on the device to `done`, later or at once; a null image when there is none.
    virtual void captureFrame(std::function<void(const QImage&)> done) = 0;

    virtual double position() const = 0;
    virtual double duration() const = 0;
    virtual double buffered() const = 0;
    virtual bool paused() const = 0;
    virtual bool ended() const = 0;
    /// A seek or another control still waits for the device.
    virtual bool waitingForBuffer() const = 0;
    /// The output's popover is on screen.
    virtual bool presenting() const = 0;
};

}  // namespace tovrel::native
