#pragma once

#include <string>
#include <string_view>

#include "base/OpenFile.h"
#include "base/Result.h"

namespace tovrel::app {

/// Gives a finished temporary file, still open, the video's name, made safe, inside `folder`: "Movie.mkv", else "Movie
/// (1).mkv" and so on. Replaces nothing, and returns the path.
Result<std::string> publishDownload(const OpenFile& temporary, const std::string& folder, std::string_view name);

}  // namespace tovrel::app
