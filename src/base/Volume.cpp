/*
 * Measures a volume with statvfs and derives from its size the room that a cache leaves free.
 */
#include "base/Volume.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "base/Number.h"

namespace tovrel::inline base {

namespace {

constexpr std::int64_t kLeastReserve = 64 * kMiB;
constexpr std::int64_t kReserveShare = 100;

}  // namespace

Result<VolumeSpace> SpaceOf(const std::string& path) {
    struct statvfs facts;
    if (::statvfs(path.c_str(), &facts) != 0) {
        return Fail(Error::System(errno, "statvfs", path));
    }
    // statvfs counts blocks in units of f_frsize, which is not necessarily f_bsize.
    const auto unit = static_cast<std::int64_t>(facts.f_frsize);
    return VolumeSpace{.size = static_cast<std::int64_t>(facts.f_blocks) * unit,
                       .available = static_cast<std::int64_t>(facts.f_bavail) * unit};
}

std::int64_t CacheReserve(const VolumeSpace& space) {
    // Volumes below 6400 MiB get the fixed floor; one of 100 GiB gets 1 GiB.
    return std::max(kLeastReserve, space.size / kReserveShare);
}

}  // namespace tovrel::inline base
