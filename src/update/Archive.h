#pragma once

#include <string>

#include "base/OpenFile.h"
#include "update/Manifest.h"

namespace tovrel::update {

/// Checks that the file is byte for byte the one that was signed, and returns it open: only what was read through
/// that descriptor has been verified.
Result<OpenFile> VerifyArchive(const std::string& path, const Artifact& artifact);

/// A bundle in the stage folder that was made for it. Its path leads through that folder's descriptor, so neither
/// moving the folder nor putting another under its name changes what it leads to.
struct StagedApp {
    OpenFile stage;
    std::string bundle;
    /// The bundle's seal as the archive holds it, which no change to the files written can touch.
    std::string seal;
};

/// Unpacks the archive into the new folder `stage`. An archive with an unsafe name, a link or too much data is refused
/// before anything is written.
Result<StagedApp> ExtractApp(OpenFile& archive, const std::string& stage);
Result<StagedApp> ExtractApp(const std::string& archive, const std::string& stage);

}  // namespace tovrel::update
