#pragma once

#include <string>
#include <string_view>

#include "equalizer/Settings.h"

/// The format of preset files and of the autosave. Numbers are little-endian doubles:
///
///     "TOVRELEQ", version, enabled, count (a byte each), preamp
///     then for each point: kind (a byte), frequency, gain, Q
///
/// Only valid settings are written or read.
namespace tovrel::equalizer {

Result<std::string> Encode(const Settings& settings);
Result<Settings> Decode(std::string_view bytes);

Result<Settings> Load(const std::string& path);
/// Replaces the file as a whole, or leaves it as it was.
Result<void> Save(const std::string& path, const Settings& settings);

}  // namespace tovrel::equalizer
