#pragma once

#include <memory>

#include "app/Request.h"
#include "app/playback/seek/RollingWindows.h"
#include "app/playback/seek/SceneSearch.h"
#include "app/playback/seek/Waveform.h"

namespace tovrel::app {

/// What helps the user find a place in one playback: preview cards, the windows a minute away, the scene search and the
/// waveform. No call waits, but the destructor does: stop the session first, and destroy this under no lock.
class SeekAids {
public:
    SeekAids(const Services& services, AuxiliaryCaches& caches, std::shared_ptr<SeekSession> session);

    /// Takes a `metrics`, `seek-position`, `scene` or `waveform` action. One about another playback is ignored.
    void Handle(const Request& request);

private:
    void Update(double position, double duration);

    const std::shared_ptr<SeekSession> session_;
    const SeekServices services_;
    PreparationGate gate_{*session_, services_.app.load};
    const SpanPreparer preparer_{services_, gate_};
    RollingWindows windows_{*session_, preparer_};
    SceneSearch scenes_{services_, gate_};
    Waveform waveform_{services_};
    TaskGroup workers_;
};

}  // namespace tovrel::app
