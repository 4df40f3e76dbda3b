#include "remote/ftp/FtpListing.h"

#include "base/Calendar.h"
#include "support/Test.h"

namespace tovrel::remote {
namespace {

TEST(FtpListing, ReadsUnixAndDosLines) {
    const std::int64_t now = *CalendarTime{2024, 3, 1}.UnixSeconds();
    const struct {
        const char *line, *name;
        FileType type;
        std::int64_t size;
        const char* time;
    } cases[] = {
        {"-rw-r--r-- 1 a b 5000000000 Feb 29 12:30  a  b.mkv", " a  b.mkv", FileType::Regular, 5'000'000'000,
         "2024-02-29T12:30:00Z"},
        {"drwxr-xr-x 2 owner 4096 Dec 24 08:00 May 1", "May 1", FileType::Directory, 4096, "2023-12-24T08:00:00Z"},
        {"lrwxrwxrwx 1 0 0 4 Jan  2  2019 link -> ../x", "link", FileType::Link, 4, "2019-01-02T00:00:00Z"},
        {"05-01-24  12:30AM       <DIR>    My Films", "My Films", FileType::Directory, 0, "2024-05-01T00:30:00Z"},
        {"05-01-1999  01:30PM   77 a.avi", "a.avi", FileType::Regular, 77, "1999-05-01T13:30:00Z"},
    };
    for (const auto& [line, name, type, size, time] : cases) {
        const FileInfo file = ParseListLine(line, now).value_or(FileInfo());
        EXPECT_EQ(std::tuple(file.name, file.type, file.size, file.modified),
                  std::tuple(name, type, size, ParseTimestamp(time)))
            << line;
    }
    EXPECT_FALSE(ParseListLine("total 12", now));
    EXPECT_FALSE(ParseListLine("-rw-r--r-- 1 a b 5 Feb 29 12:30", now));
    EXPECT_FALSE(ParseMachineListLine("Type=cdir;modify=20240101000000; films"));
}

}  // namespace
}  // namespace tovrel::remote
