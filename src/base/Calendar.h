#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrel::inline base {

/// A moment on the calendar in UTC. Months and days count from 1.
struct CalendarTime {
    static CalendarTime FromUnixSeconds(std::int64_t seconds);

    /// Empty when there is no such moment, such as on February 30th.
    std::optional<std::int64_t> UnixSeconds() const;

    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// "Jan" for 1.
std::string_view MonthName(int month);
/// 1 for "Jan" in any case.
std::optional<int> ParseMonthName(std::string_view name);

/// A time in the unit of file times; 0, which stands for no time, when that unit cannot hold it.
std::int64_t ToFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds = 0);

/// A time such as "2024-05-01T12:30:00.25+02:00" (RFC 3339) as a file time.
std::optional<std::int64_t> ParseTimestamp(std::string_view text);

}  // namespace tovrel::inline base
