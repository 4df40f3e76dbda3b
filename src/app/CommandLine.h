#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"

namespace tovrel::app {

struct CommandLine {
    /// Set when the program should end at once; what there is to say has been printed.
    std::optional<int> exitStatus;

    /// An absolute path, an HTTP URL or a magnet link; empty for none.
    std::string target;
    std::string smoke;
    std::string report;
    std::string snapshot;
    /// Stands in for both the home folder and the user's cache folder.
    std::string dataDir;
    std::string updateHealth;
    bool updateRolledBack = false;
};

/// Call it before any thread starts: a self-test switches on `TOVREL_DEBUG` in the environment.
CommandLine ParseCommandLine(int argc, const char* const* argv);

/// The one thing to open, from the value of `--open` and the positional arguments.
Result<std::string> launchTarget(const std::string& open, const std::vector<std::string>& arguments);

}  // namespace tovrel::app
