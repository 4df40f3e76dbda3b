#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace tovrel::platform {

struct Version {
    auto operator<=>(const Version&) const = default;

    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};

/// As releases name it: "linux".
std::string_view OperatingSystem();
/// The processor that this program was built for, as releases name it: "amd64" or "arm64".
std::string_view Architecture();
/// The kernel's version.
Result<Version> SystemVersion();

/// A path that leads through an open folder, whatever that folder is called now.
std::string PathThrough(int folder);

/// The processor that the executable at `path` was built for; empty for one that has no releases.
Result<std::string_view> ExecutableArchitecture(const std::string& path);

}  // namespace tovrel::platform
