#include "base/LocalTime.h"

#include <cstdlib>
#include <ctime>

#include <fmt/core.h>

namespace tovrel::inline base {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::tm LocalFields(std::int64_t unixNanoseconds) {
    const std::time_t seconds = unixNanoseconds / kNanosecondsPerSecond;
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

std::string Date(const std::tm& time) {
    return fmt::format("{:04}-{:02}-{:02}", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday);
}

std::string Fraction(std::int64_t nanoseconds) {
    const std::string digits = fmt::format(".{:09}", nanoseconds);
    return digits.substr(0, digits.find_last_not_of(".0") + 1);
}

std::string Offset(long seconds) {
    const long minutes = std::abs(seconds) / 60;
    return seconds == 0 ? "Z" : fmt::format("{}{:02}:{:02}", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace

std::string LocalTimestamp(std::int64_t unixNanoseconds) {
    const std::tm time = LocalFields(unixNanoseconds);
    return fmt::format("{}T{:02}:{:02}:{:02}{}{}", Date(time), time.tm_hour, time.tm_min, time.tm_sec,
                       Fraction(unixNanoseconds % kNanosecondsPerSecond), Offset(time.tm_gmtoff));
}

std::string LocalTimeForName(std::int64_t unixNanoseconds) {
    const std::tm time = LocalFields(unixNanoseconds);
    return fmt::format("{} {:02}.{:02}.{:02}", Date(time), time.tm_hour, time.tm_min, time.tm_sec);
}

}  // namespace tovrel::inline base
