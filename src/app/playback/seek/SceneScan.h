#pragma once

#include <vector>

#include "app/playback/seek/SeekServices.h"

namespace tovrel::app {

/// The times of the scene changes in `length` seconds of the playing file from `from` on. Takes a media slot.
Result<std::vector<double>> scanScenes(const Context& context, const SeekServices& services, double from,
                                       double length);

}  // namespace tovrel::app
