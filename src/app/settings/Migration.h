#pragma once

#include <string>

#include "base/Result.h"

namespace tovrel::app {

/// Gives the former product's settings files their present names, replacing nothing, and returns the data folder: the
/// former one where only that exists.
Result<std::string> migrateOlvane(const std::string& cacheFolder, const std::string& home);

}  // namespace tovrel::app
