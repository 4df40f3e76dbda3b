/*
 * Routes the requests about one playback to the scene search, the waveform and the rolling
 * windows. Position reports pass through the session, whose verdict on the change decides whether
 * background work is started, dropped or woken.
 */
#include "app/playback/seek/SeekAids.h"

#include <cmath>

#include "app/playback/seek/PreviewPoints.h"

namespace tovrel::app {

// `session_` is declared before `services_`, so it already holds the moved pointer when it is
// dereferenced here.
SeekAids::SeekAids(const Services& services, AuxiliaryCaches& caches, std::shared_ptr<SeekSession> session)
    : session_(std::move(session)), services_{services, caches, *session_} {}

void SeekAids::Handle(const Request& request) {
    if (request.session != session_->id()) {
        return;
    }
    if (request.action == "scene") {
        if ((request.direction == 1 || request.direction == -1) && session_->started()) {
            scenes_.requestScene(static_cast<int>(request.direction), request.query, request.position);
        }
    } else if (request.action == "waveform") {
        if (std::isfinite(request.position) && request.position >= 0) {
            session_->MarkAudio();
            waveform_.requestWaveform(request.position);
        }
    } else if (request.loaded) {
        // A seek by the user makes the running scene search pointless; a plain `metrics` report
        // leaves it alone.
        if (request.action == "seek-position") {
            scenes_.cancelScene();
        }
        Update(request.position, request.duration);
    }
}

void SeekAids::Update(double position, double duration) {
    switch (session_->update(position, duration)) {
        case SeekSession::Change::None: break;
        case SeekSession::Change::Started:
            workers_.Spawn([this] {
                if (auto timeline = preparer_.measureTimeline(session_->context())) {
                    session_->Measured(std::move(*timeline));
                }
                // Previews are made even if the measurement failed, but not once the session has
                // stopped.
                if (!session_->context().Done()) {
                    KeepPreviewPoints(*session_, preparer_);
                }
            });
            workers_.Spawn([this] { windows_.Run(); });
            break;
        // A jump drops the work around the old place, then wakes the windows for the new one as a
        // move does.
        case SeekSession::Change::Jumped: windows_.Abandon(); [[fallthrough]];
        case SeekSession::Change::Moved: windows_.Wake(); break;
    }
}

}  // namespace tovrel::app
