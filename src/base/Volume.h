#pragma once

#include <cstdint>
#include <string>

#include "base/Result.h"

namespace tovrel::inline base {

/// The room on the volume that holds a path.
struct VolumeSpace {
    std::int64_t size = 0;
    /// What a user without privileges may still write.
    std::int64_t available = 0;
};

Result<VolumeSpace> SpaceOf(const std::string& path);

/// What a cache leaves free on its volume, so that settings, playlists, screenshots and the like can still be saved:
/// the larger of 64 MiB and 1% of the volume.
std::int64_t CacheReserve(const VolumeSpace& space);

}  // namespace tovrel::inline base
