#include "base/FileInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace tovrel::inline base {

namespace {

FileType TypeOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return FileType::Regular;
        case S_IFDIR: return FileType::Directory;
        case S_IFLNK: return FileType::Link;
        default: return FileType::Other;
    }
}

std::int64_t ToNanoseconds(const timespec& time) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kSecond - 1;
    return std::clamp<std::int64_t>(time.tv_sec, -kLimit, kLimit) * kSecond + time.tv_nsec;
}

}  // namespace

FileInfo FileInfo::FromStat(std::string name, const struct stat& facts) {
    return {
        .name = std::move(name),
        .type = TypeOf(facts.st_mode),
        .size = facts.st_size,
        .modified = ToNanoseconds(facts.st_mtim),
        .permissions = facts.st_mode & 07777,
        .owner = facts.st_uid,
        .device = facts.st_dev,
        .inode = facts.st_ino,
    };
}

}  // namespace tovrel::inline base
