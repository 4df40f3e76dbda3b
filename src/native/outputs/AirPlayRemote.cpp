/*
 * Connects an AirPlayOutput to the callbacks of the common output interface and unpacks a
 * replacement event into typed arguments.
 */
#include "native/outputs/AirPlayRemote.h"

#include "native/Event.h"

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
    output_.onReplacementApplied = [this] {
        if (callbacks.onReplacementApplied) {
            callbacks.onReplacementApplied();
        }
    };
    output_.onReplacementFailed = [this](const QString& text) {
        if (callbacks.onReplacementFailed) {
            callbacks.onReplacementFailed(text);
        }
    };
    output_.onStop = [this](bool returning, double position, bool paused, const QString& error) {
        // Calls through a copy, so the handler stays intact even if `callbacks` is changed while
        // it runs.
        if (const auto onStop = callbacks.onStop) {
            onStop(returning, position, paused, error);
        }
    };
}

void AirPlayRemote::replacePresentation(const QJsonObject& ready) {
    const Event event(ready);
    // A missing default_subtitle becomes -1, the value AirPlayOutput itself starts with, which
    // keeps it apart from index 0: an event that carries 0 passes 0.
    output_.replacePresentation(
        event.text("url"), event.flag("progressive"), event.flag("audio"), event.number("duration"),
        event.has("default_subtitle") ? static_cast<int>(event.integer("default_subtitle")) : -1);
}

}  // namespace tovrel::native
