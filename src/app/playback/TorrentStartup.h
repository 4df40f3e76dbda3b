#pragma once

#include <string_view>

#include "app/Services.h"
#include "stream/File.h"

namespace tovrel::app {

/// What a torrent's file must deliver before the player starts: the first packet of its first video stream or, for a
/// file of sound alone, of its first audio stream.
enum class StartupStream { Video, Audio };

struct StartupProbe {
    StartupStream stream = StartupStream::Video;
    /// The start-up's deadline, which the caller's context carries; FFmpeg's reads may wait as long.
    Duration limit = 120s;
};

/// "video" or "audio", as the start-up's texts name what it waits for.
std::string_view StreamWord(StartupStream stream);

/// Has `ffmpeg` read the file's first packet of the stream through the store at urgent priority, so that the player
/// starts only once the torrent delivers verified data. A quick look first, then a thorough one. A file named as a
/// video that holds sound alone is a song: gives the stream whose packet was read.
Result<StartupStream> probeStartup(const Services& services, const Context& context, const stream::File& file,
                                   const StartupProbe& probe = {});

}  // namespace tovrel::app
