#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/System.h"

namespace tovrel::update {

using Time = std::chrono::sys_seconds;

constexpr std::size_t kMaxEnvelopeSize = 16384;
constexpr std::uint64_t kMaxArchiveSize = std::uint64_t{1} << 31;

Time Now();

/// The release for one platform.
struct Artifact {
    Result<void> validate() const;

    std::string os;
    std::string arch;
    std::string format;
    std::uint64_t build = 0;
    std::uint64_t size = 0;
    /// The 32 bytes of the archive's digest.
    std::string sha256;
    platform::Version minimumSystem;
    std::string version;
    /// Of the archive, on the feed's origin.
    std::string path;
};

struct Selection {
    Artifact artifact;
    bool newer = false;
};

/// The only statement of what a release is. `scripts/release` describes and writes the format.
struct Manifest {
    Result<void> validate(Time now) const;
    /// The platform's artifact, and whether it is newer than build `current`. Fails when there is none that can be
    /// installed, or when the newer one needs a newer system.
    Result<Selection> Select(std::string_view os, std::string_view arch, std::uint64_t current,
                             platform::Version system) const;

    Time issued;
    Time expires;
    std::vector<Artifact> artifacts;
};

/// Checks the envelope's signature with the 32-byte Ed25519 key, and only then reads and validates what it holds.
Result<Manifest> Verify(std::string_view data, std::string_view key, Time now);

}  // namespace tovrel::update
