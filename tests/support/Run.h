#pragma once

#include <source_location>
#include <string>

#include "base/Process.h"

namespace tovrel::inline support {

/// Runs a program that has to succeed, and returns its standard output: `Output({{"ls", "-l", folder}})`.
std::string Output(Command command, std::source_location where = std::source_location::current());

}  // namespace tovrel::inline support
