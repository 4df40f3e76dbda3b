#pragma once

#include <cstdint>
#include <string>

// Moments, given in Unix nanoseconds, as the user's time zone has them.
namespace tovrel::inline base {

/// RFC 3339, with as many digits of the second as it needs: "2024-05-01T12:30:00.25+02:00".
std::string LocalTimestamp(std::int64_t unixNanoseconds);

/// For a file name: "2024-05-01 12.30.00".
std::string LocalTimeForName(std::int64_t unixNanoseconds);

}  // namespace tovrel::inline base
