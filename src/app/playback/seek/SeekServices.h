#pragma once

#include <string>
#include <string_view>

#include "app/Services.h"
#include "app/browse/AuxiliaryCaches.h"
#include "app/playback/SeekSession.h"
#include "base/Clock.h"

namespace tovrel::app {

/// How long one preview, scene scan or waveform window may take.
constexpr auto kSeekJobLimit = 45s;

/// What the previews, the scene search and the waveform of one playback share.
struct SeekServices {
    /// The path of a file in one of the data folder's caches.
    std::string CachePath(std::string_view folder, std::string_view name) const;
    /// Writes a cache file whole, through a temporary one with that prefix and the file's extension. A failure only
    /// means that the work is done again some time.
    void WriteCache(const std::string& path, std::string_view bytes, std::string_view prefix) const;

    const Services& app;
    AuxiliaryCaches& caches;
    const SeekSession& session;
};

/// A time as FFmpeg's arguments take it.
std::string TimeArgument(double seconds);

}  // namespace tovrel::app
