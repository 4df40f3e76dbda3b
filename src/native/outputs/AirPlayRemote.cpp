#include "native/outputs/AirPlayRemote.h"

namespace tovrel::native {

AirPlayRemote::AirPlayRemote(NowPlaying& nowPlaying) : output_(nowPlaying) {
    // The callbacks are read when they are called, so that those installed later count.
    output_.onConnect = [this] {
        if (callbacks.onConnect) {
            callbacks.onConnect();
        }
    };
    output_.onReady = [this] {
        if (callbacks.onReady) {
            callbacks.onReady();
        }
    };
    output_.onStop = [this](bool returning, double position, bool paused, const QString& error) {
        if (const auto onStop = callbacks.onStop) {
            onStop(returning, position, paused, error);
        }
    };
}

}  // namespace tovrel::native
