#pragma once

#include <string>

#include "update/Manifest.h"

namespace tovrel::update {

/// Checks that the file is byte for byte the one that was signed.
Result<void> VerifyArchive(const std::string& path, const Artifact& artifact);

/// Unpacks the archive into the new folder `stage` and returns the bundle's path there. An archive with an unsafe name,
/// a link or too much data is refused before anything is written.
Result<std::string> ExtractApp(const std::string& archive, const std::string& stage);

}  // namespace tovrel::update
