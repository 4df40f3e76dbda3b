/*
 * Turns a failed expectation into an exception whose text starts with the caller's file and line.
 */
#include "support/Must.h"

#include <stdexcept>

#include <fmt/core.h>

namespace tovrel::inline support {

void Abort(const std::string& reason, std::source_location where) {
    throw std::runtime_error(fmt::format("{}:{}: {}", where.file_name(), where.line(), reason));
}

}  // namespace tovrel::inline support
