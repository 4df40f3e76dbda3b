/*
 * Finds the user's folders from the environment and the program's path from `/proc`.
 */
#include "platform/Folders.h"

#include "base/Environment.h"
#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::platform {

std::string HomeFolder() {
    return Environment("HOME");
}

std::string UserCacheFolder() {
    // A relative path is passed over in favour of `.cache` in the home folder.
    if (std::string chosen = Environment("XDG_CACHE_HOME"); path::IsAbsolute(chosen)) {
        return chosen;
    }
    const std::string home = HomeFolder();
    return home.empty() ? "" : path::Join(home, ".cache");
}

std::string ExecutablePath() {
    return RealPath("/proc/self/exe").value_or("");
}

}  // namespace tovrel::platform
