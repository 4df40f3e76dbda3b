/*
 * Converts between Unix seconds, calendar fields and file times in nanoseconds, and parses RFC
 * 3339 text. `ParseTimestamp` checks the fixed part against a pattern, lets `UnixSeconds` reject
 * dates that do not exist, subtracts the zone and scales the result with `ToFileTime`. Text of the
 * wrong form gives an empty optional, while a moment outside the range of file times gives 0.
 */
#include "base/Calendar.h"

#include <array>
#include <chrono>
#include <limits>
#include <string>

#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::inline base {

namespace {

namespace chrono = std::chrono;

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kNanosecondsPerSecond = std::nano::den;
constexpr std::size_t kFractionDigits = 9;
constexpr int kLastYear = 9999;

bool Within(int value, int first, int last) {
    return value >= first && value <= last;
}

/// Whether the text has a digit wherever the pattern has a "0", and the pattern's other characters elsewhere.
bool Matches(std::string_view text, std::string_view pattern) {
    return std::equal(text.begin(), text.end(), pattern.begin(), pattern.end(), [](char actual, char expected) {
        return expected == '0' ? Within(actual, '0', '9') : actual == expected;
    });
}

// Callers match the digits first, so the 0 for a failed parse does not hide bad text.
int NumberAt(std::string_view text, std::size_t position, std::size_t length = 2) {
    return ParseNumber<int>(text.substr(position, length)).value_or(0);
}

/// Seconds east of UTC.
std::optional<int> ParseZone(std::string_view zone) {
    if (zone == "Z") {
        return 0;
    }
    if (!Matches(zone, "+00:00") && !Matches(zone, "-00:00")) {
        return std::nullopt;
    }
    // For "-05:30" this is (5 * 60 + 30) * 60 = 19800, returned as -19800.
    const int offset = (NumberAt(zone, 1) * 60 + NumberAt(zone, 4)) * 60;
    return zone.front() == '+' ? offset : -offset;
}

/// Nanoseconds, from nothing or from a point and its digits.
std::optional<std::int64_t> ParseFraction(std::string_view fraction) {
    if (fraction.empty()) {
        return 0;
    }
    std::string digits(fraction.substr(1));
    // The pattern gets one "0" for each character after the point, so it fits any number of digits
    // and still refuses ".2x".
    if (digits.empty() || !Matches(fraction, "." + std::string(digits.size(), '0'))) {
        return std::nullopt;
    }
    // Padded or cut to nine digits: ".25" becomes 250000000, and digits after the ninth are
    // dropped without rounding.
    digits.resize(kFractionDigits, '0');
    return ParseNumber<std::int64_t>(digits);
}

}  // namespace

CalendarTime CalendarTime::FromUnixSeconds(std::int64_t seconds) {
    const chrono::sys_seconds moment{chrono::seconds(seconds)};
    // `floor` rounds towards the past, which keeps the time of day from going negative: -1 is
    // 23:59:59 on 1969-12-31.
    const auto midnight = chrono::floor<chrono::days>(moment);
    const chrono::year_month_day date(midnight);
    const chrono::hh_mm_ss time(moment - midnight);
    return {
        .year = static_cast<int>(date.year()),
        .month = static_cast<int>(static_cast<unsigned>(date.month())),
        .day = static_cast<int>(static_cast<unsigned>(date.day())),
        .hour = static_cast<int>(time.hours().count()),
        .minute = static_cast<int>(time.minutes().count()),
        .second = static_cast<int>(time.seconds().count()),
    };
}

std::optional<std::int64_t> CalendarTime::UnixSeconds() const {
    // Second 60 admits a leap second, which counts as the first second of the next minute.
    const bool inRange = Within(year, 0, kLastYear) && Within(month, 1, 12) && Within(day, 1, 31) &&
                         Within(hour, 0, 23) && Within(minute, 0, 59) && Within(second, 0, 60);
    const auto date = chrono::year(year) / month / day;
    // `ok` catches what the ranges let through, such as April 31st.
    if (!inRange || !date.ok()) {
        return std::nullopt;
    }
    const auto moment =
        chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) + chrono::seconds(second);
    return moment.time_since_epoch().count();
}

std::string_view MonthName(int month) {
    return kMonthNames.at(month - 1);
}

std::optional<int> ParseMonthName(std::string_view name) {
    for (int month = 1; month <= std::ssize(kMonthNames); ++month) {
        if (EqualIgnoringCase(name, MonthName(month))) {
            return month;
        }
    }
    return std::nullopt;
}

std::int64_t ToFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds) {
    // The limit is 9223372036 seconds. Staying strictly inside it leaves room to add a fraction of
    // a second without overflow.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kNanosecondsPerSecond;
    return unixSeconds > -kLimit && unixSeconds < kLimit ? unixSeconds * kNanosecondsPerSecond + nanoseconds : 0;
}

std::optional<std::int64_t> ParseTimestamp(std::string_view text) {
    constexpr std::string_view kPattern = "0000-00-00T00:00:00";
    // The search starts after the 19 fixed characters, so the date's hyphens are not taken for a
    // zone. A hit also proves that the text is long enough for the `substr` calls below.
    const std::size_t zoneStart = text.find_first_of("Z+-", kPattern.size());
    if (zoneStart == text.npos || !Matches(text.substr(0, kPattern.size()), kPattern)) {
        return std::nullopt;
    }
    const CalendarTime local{NumberAt(text, 0, 4), NumberAt(text, 5),  NumberAt(text, 8),
                             NumberAt(text, 11),   NumberAt(text, 14), NumberAt(text, 17)};
    const auto seconds = local.UnixSeconds();
    const auto fraction = ParseFraction(text.substr(kPattern.size(), zoneStart - kPattern.size()));
    const auto zone = ParseZone(text.substr(zoneStart));
    if (!seconds || !fraction || !zone) {
        return std::nullopt;
    }
    // For "12:30:00.25+02:00", 7200 comes off the local seconds, which gives 10:30:00.25 UTC.
    return ToFileTime(*seconds - *zone, *fraction);
}

}  // namespace tovrel::inline base
