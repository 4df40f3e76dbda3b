/*
 * Names and writes the cache files of the seek helpers, and formats times for FFmpeg.
 */
#include "app/playback/seek/SeekServices.h"

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/Path.h"

namespace tovrel::app {

std::string SeekServices::CachePath(std::string_view folder, std::string_view name) const {
    return path::Join(app.cache, folder, name);
}

void SeekServices::WriteCache(const std::string& path, std::string_view bytes, std::string_view prefix) const {
    auto file = AtomicFile::Create(path, prefix, path::Extension(path));
    // The caches hear of a file only once it is committed.
    if (file && file->Write(bytes) && file->Commit(Durability::Cache)) {
        caches.cacheWritten();
    }
}

// Fixed notation, never an exponent: 0.00001 becomes `0.000010`.
std::string TimeArgument(double seconds) {
    return fmt::format("{:.6f}", seconds);
}

}  // namespace tovrel::app
