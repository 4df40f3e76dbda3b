#pragma once

#include <string>

namespace tovrel::update {

/// What the release build fixes, the same in the app and in its helper.
struct Build {
    /// Such as "1.4.0".
    std::string version;
    /// A decimal number that grows with every release.
    std::string number;
    std::string bundleIdentifier;
    /// The HTTPS origin of the release feed; empty in a build that is never updated.
    std::string origin;
    /// The Ed25519 key that verifies releases, as 64 hex digits; empty likewise.
    std::string publicKey;
};

/// The settings of cmake/Release.cmake.
Build ThisBuild();

}  // namespace tovrel::update
