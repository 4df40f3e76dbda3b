#pragma once

#include <string>
#include <string_view>

#include "base/OpenFile.h"

namespace tovrel::update {

/// The 32 bytes of the SHA-256 of what is left to read.
Result<std::string> DigestOf(OpenFile& file);

/// Where in a bundle `scripts/seal` lists every other file with its SHA-256.
constexpr std::string_view kSealFile = "Contents/Seal";

/// Compares the bundle with its seal. The error names a file that is changed, missing or not listed.
Result<void> VerifySeal(const std::string& bundle);
/// The same with the text of a seal known to be genuine, which the bundle's own has to equal.
Result<void> VerifySeal(const std::string& bundle, std::string_view seal);

}  // namespace tovrel::update
