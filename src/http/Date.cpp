/*
 * Converts between HTTP date text and Unix seconds. `ParseDate` accepts three layouts, tells them
 * apart by their number of fields and passes the pieces to `Assemble` in a common order.
 * `FormatDate` writes only the first layout.
 */
#include "http/Date.h"

#include <array>
#include <chrono>
#include <vector>

#include <fmt/core.h>

#include "base/Calendar.h"
#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::http {

namespace {

// Starts with Sunday because `c_encoding` counts from Sunday as 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
/// Two-digit years from this one on are of the twentieth century.
constexpr int kCenturyPivot = 69;

int NumberOrInvalid(std::string_view text) {
    return ParseNumber<int>(text).value_or(-1);
}

std::optional<std::int64_t> Assemble(std::string_view year, std::string_view month, std::string_view day,
                                     std::string_view clock) {
    const auto clockFields = Split(clock, ":");
    if (clockFields.size() != 3) {
        return std::nullopt;
    }
    // Ranges are not checked here: an unreadable number goes in as -1 and an unknown month as 0,
    // and `UnixSeconds` decides the outcome.
    CalendarTime time{
        .year = NumberOrInvalid(year),
        .month = ParseMonthName(month).value_or(0),
        .day = NumberOrInvalid(day),
        .hour = NumberOrInvalid(clockFields[0]),
        .minute = NumberOrInvalid(clockFields[1]),
        .second = NumberOrInvalid(clockFields[2]),
    };
    // "94" becomes 1994 and "68" becomes 2068. Without the test for a negative year, an unreadable
    // one would turn from -1 into 1999.
    if (year.size() == 2 && time.year >= 0) {
        time.year += time.year >= kCenturyPivot ? 1900 : 2000;
    }
    return time.UnixSeconds();
}

}  // namespace

std::optional<std::int64_t> ParseDate(std::string_view text) {
    // The weekday in the first field is never compared with the date.
    const auto fields = Fields(text);
    if (fields.size() == 6 && fields[5] == "GMT") {  // Sun, 06 Nov 1994 08:49:37 GMT
        return Assemble(fields[3], fields[2], fields[1], fields[4]);
    }
    if (fields.size() == 5) {  // Sun Nov  6 08:49:37 1994
        return Assemble(fields[4], fields[1], fields[2], fields[3]);
    }
    if (fields.size() == 4 && fields[3] == "GMT") {  // Sunday, 06-Nov-94 08:49:37 GMT
        if (const auto date = Split(fields[1], "-"); date.size() == 3) {
            // The order is turned round, since "06-Nov-94" splits into day, month and year.
            return Assemble(date[2], date[1], date[0], fields[2]);
        }
    }
    return std::nullopt;
}

std::string FormatDate(std::int64_t unixSeconds) {
    namespace chrono = std::chrono;
    // Rounding down rather than towards zero keeps times before 1970 on the right day: -1 falls on
    // Wednesday, 31 December 1969. For 784111777 the result is "Sun, 06 Nov 1994 08:49:37 GMT".
    const chrono::weekday weekday(chrono::floor<chrono::days>(chrono::sys_seconds(chrono::seconds(unixSeconds))));
    const auto time = CalendarTime::FromUnixSeconds(unixSeconds);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kWeekdays[weekday.c_encoding()], time.day,
                       MonthName(time.month), time.year, time.hour, time.minute, time.second);
}

}  // namespace tovrel::http
