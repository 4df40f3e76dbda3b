#pragma once

#include "app/Services.h"
#include "stream/File.h"

namespace tovrel::app {

/// Has `ffmpeg` read the file's first video packet through the store at urgent priority, so that the player starts
/// only once the torrent delivers verified video data. A quick look first, then a thorough one.
Result<void> probeStartup(const Services& services, const Context& context, const stream::File& file);

}  // namespace tovrel::app
