#pragma once

#include <string>

// Each of these is empty when the system cannot tell.
namespace tovrel::platform {

std::string HomeFolder();
std::string UserCacheFolder();
/// The absolute path of the running program.
std::string ExecutablePath();

}  // namespace tovrel::platform
