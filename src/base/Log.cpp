#include "base/Log.h"

#include <cstdio>

#include "base/Environment.h"

namespace tovrel::inline base {

void LogLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool DebugEnabled() {
    return !Environment("TOVREL_DEBUG").empty();
}

}  // namespace tovrel::inline base
