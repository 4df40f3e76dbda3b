#pragma once

#include "ffmpeg/Runner.h"
#include "stream/Capture.h"

namespace tovrel::ffmpeg {

/// Runs a job whose input is the capture's URL. FFmpeg takes an input that is cut or times out for its end and exits
/// with status 0, so here a run during which a read from the store failed has failed, with that read's error.
Outcome RunOnCapture(const Runner& runner, const Context& context, const stream::Capture& capture, const Job& job);

}  // namespace tovrel::ffmpeg
