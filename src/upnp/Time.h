#pragma once

#include <string>
#include <string_view>

namespace tovrel::upnp {

/// "00:02:05.500". What is negative or not finite counts as 0.
std::string Time(double seconds);
/// Seconds from "0:02:05" or "00:02:05.500"; 0 for anything else, such as "NOT_IMPLEMENTED".
double ParseTime(std::string_view text);

}  // namespace tovrel::upnp
