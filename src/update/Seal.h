#pragma once

#include <string>

#include "base/OpenFile.h"

namespace tovrel::update {

/// The 32 bytes of the SHA-256 of what is left to read.
Result<std::string> DigestOf(OpenFile& file);

/// Compares the bundle with Contents/Seal, in which `scripts/seal` listed every other file with its SHA-256. The error
/// names a file that is changed, missing or not listed.
Result<void> VerifySeal(const std::string& bundle);

}  // namespace tovrel::update
