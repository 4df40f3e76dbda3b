#pragma once

#include "ffmpeg/Runner.h"
#include "stream/Capture.h"

namespace tovrel::ffmpeg {

/// Who gives up on a read from the store that waits.
enum class Stalls {
    /// The store, slightly before FFmpeg's own `-rw_timeout` would, so that it knows that the read failed.
    BeforeTheTool,
    /// Only the run's context: a caller whose deadline comes with that time-out reports the deadline.
    LeftToTheContext,
};

/// Runs a job whose input is the capture's URL. FFmpeg takes an input that is cut or times out for its end and exits
/// with status 0, so here a run during which a read from the store failed has failed, with that read's error.
Outcome RunOnCapture(const Runner& runner, const Context& context, const stream::Capture& capture, const Job& job,
                     Stalls stalls = Stalls::BeforeTheTool);

}  // namespace tovrel::ffmpeg
