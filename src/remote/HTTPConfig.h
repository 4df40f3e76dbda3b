#pragma once

#include <string_view>

#include "remote/Config.h"

namespace tovrel::remote {

/// Whether the text begins like an HTTP(S) URL rather than like a path.
bool IsHTTP(std::string_view text);

/// The one spelling of an HTTP file's profile, with any credentials moved out of the URL.
Result<Config> NormalizeHTTPConfig(Config config);
/// The one spelling of a File Browser profile. The address of a folder's or the login page stands for its server.
Result<Config> NormalizeFileBrowserConfig(Config config);

}  // namespace tovrel::remote
