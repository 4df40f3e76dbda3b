#pragma once

#include <string>
#include <utility>

#include <fmt/core.h>

namespace tovrel::inline base {

/// Writes one line to standard error, whole even when tasks write at once.
void LogLine(std::string line);
/// Whether `TOVREL_DEBUG` asks for extra traces.
bool DebugEnabled();

template <typename... Arguments>
void Log(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    LogLine(fmt::format(format, std::forward<Arguments>(arguments)...));
}

}  // namespace tovrel::inline base
