#include "remote/ftp/FtpListing.h"

#include <vector>

#include "base/Calendar.h"
#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::remote {

namespace {

/// The server's clock may be in any time zone, so a time slightly ahead is still this year's.
constexpr std::int64_t kFutureAllowanceSeconds = 2 * 24 * 60 * 60;
constexpr int kCenturyPivot = 69;

using Columns = std::vector<std::string_view>;

int NumberOrInvalid(std::string_view text) {
    return ParseNumber<int>(text).value_or(-1);
}

std::optional<std::int64_t> ParseSize(std::string_view text) {
    return text.starts_with('-') ? std::nullopt : ParseNumber<std::int64_t>(text);
}

std::int64_t FileTimeOf(const CalendarTime& time) {
    return ToFileTime(time.UnixSeconds().value_or(0));
}

/// What follows a column of the line and the one space after it.
std::string_view After(std::string_view line, std::string_view column) {
    return line.substr(column.data() + column.size() - line.data() + 1);
}

std::int64_t UnixListTime(int month, int day, std::string_view yearOrClock, std::int64_t now) {
    const auto clock = Cut(yearOrClock, ":");
    if (!clock) {
        return FileTimeOf({NumberOrInvalid(yearOrClock), month, day});
    }
    const std::int64_t latest = now + kFutureAllowanceSeconds;
    CalendarTime time{CalendarTime::FromUnixSeconds(latest).year, month, day, NumberOrInvalid(clock->first),
                      NumberOrInvalid(clock->second)};
    if (const auto seconds = time.UnixSeconds(); !seconds || *seconds > latest) {
        --time.year;
    }
    return FileTimeOf(time);
}

/// "-rw-r--r-- 1 owner group 1024 May 01 12:30 name". Servers differ in the columns before the size.
std::optional<FileInfo> ParseUnixLine(std::string_view line, const Columns& columns, std::int64_t now) {
    for (std::size_t at = 2; at + 4 < columns.size(); ++at) {
        const auto size = ParseSize(columns[at]);
        const auto month = ParseMonthName(columns[at + 1]);
        const auto day = ParseNumber<int>(columns[at + 2]);
        if (!size || !month || !day) {
            continue;
        }
        FileInfo info{std::string(After(line, columns[at + 3])), FileType::Regular, *size,
                      UnixListTime(*month, *day, columns[at + 3], now)};
        if (line.starts_with('d')) {
            info.type = FileType::Directory;
        } else if (line.starts_with('l')) {
            info.type = FileType::Link;
            info.name = info.name.substr(0, info.name.find(" -> "));
        }
        return info;
    }
    return std::nullopt;
}

/// "05-01-24  12:30PM  <DIR>  name", or a size in place of "<DIR>".
std::optional<FileInfo> ParseDosLine(std::string_view line, const Columns& columns) {
    const auto date = Split(columns[0], "-");
    const auto clock = Cut(columns[1], ":");
    const auto size = ParseSize(columns[2]);
    if (date.size() != 3 || !clock || (!size && columns[2] != "<DIR>")) {
        return std::nullopt;
    }
    CalendarTime time{NumberOrInvalid(date[2]), NumberOrInvalid(date[0]), NumberOrInvalid(date[1]),
                      NumberOrInvalid(clock->first), NumberOrInvalid(clock->second.substr(0, 2))};
    if (date[2].size() == 2) {
        time.year += time.year >= kCenturyPivot ? 1900 : 2000;
    }
    if (clock->second.ends_with('M')) {
        time.hour = time.hour % 12 + (clock->second.ends_with("PM") ? 12 : 0);
    }
    return FileInfo{std::string(line.substr(columns[3].data() - line.data())),
                    size ? FileType::Regular : FileType::Directory, size.value_or(0), FileTimeOf(time)};
}

}  // namespace

std::optional<FileInfo> ParseMachineListLine(std::string_view line) {
    const auto parts = Cut(line, " ");
    if (!parts) {
        return std::nullopt;
    }
    FileInfo info{.name = std::string(parts->second), .type = FileType::Regular};
    const std::string facts = ToLower(parts->first);
    for (const std::string_view fact : Split(facts, ";")) {
        if (fact == "type=cdir" || fact == "type=pdir") {
            return std::nullopt;
        }
        if (fact == "type=dir") {
            info.type = FileType::Directory;
        } else if (fact.starts_with("type=os.unix=slink") || fact == "type=os.unix=symlink") {
            info.type = FileType::Link;
        } else if (fact.starts_with("size=")) {
            info.size = ParseSize(TrimPrefix(fact, "size=")).value_or(0);
        } else if (fact.starts_with("modify=")) {
            info.modified = ParseFtpTime(TrimPrefix(fact, "modify="));
        }
    }
    return info;
}

std::optional<FileInfo> ParseListLine(std::string_view line, std::int64_t now) {
    const Columns columns = Fields(line);
    if (columns.size() < 4) {
        return std::nullopt;
    }
    const auto dos = ParseDosLine(line, columns);
    return dos ? dos : ParseUnixLine(line, columns, now);
}

std::int64_t ParseFtpTime(std::string_view text) {
    if (text.size() < std::string_view("YYYYMMDDhhmmss").size()) {
        return 0;
    }
    const auto pair = [text](std::size_t position) { return NumberOrInvalid(text.substr(position, 2)); };
    return FileTimeOf({NumberOrInvalid(text.substr(0, 4)), pair(4), pair(6), pair(8), pair(10), pair(12)});
}

}  // namespace tovrel::remote
