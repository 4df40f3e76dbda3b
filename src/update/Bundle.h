#pragma once

#include <string>
#include <string_view>

#include "update/Build.h"
#include "update/Manifest.h"

namespace tovrel::update {

constexpr std::string_view kBundleName = "Tovrel.app";
constexpr std::string_view kAppName = "Tovrel";
constexpr std::string_view kHelperName = "TovrelUpdater";

std::string ProgramIn(const std::string& bundle, std::string_view name);

/// A text of the bundle's Info.plist.
Result<std::string> plistValue(const std::string& bundle, std::string_view key);

/// The bundle whose app is `executable`, provided that it is ours and lies where it can be updated.
Result<std::string> bundleFor(const Build& build, const std::string& executable);

/// Checks that a staged bundle is the app that the artifact promises, trusts the same key, and matches the seal that
/// came with the archive.
Result<void> validateBundle(const Build& build, const std::string& bundle, const Artifact& artifact,
                            std::string_view seal);

}  // namespace tovrel::update
