#pragma once

#include <cstdint>
#include <string>

struct stat;

namespace tovrel::inline base {

enum class FileType { Regular, Directory, Link, Other };

/// What a file system says of one file.
struct FileInfo {
    static FileInfo FromStat(std::string name, const struct stat& facts);

    bool IsRegular() const { return type == FileType::Regular; }
    bool IsDirectory() const { return type == FileType::Directory; }
    bool IsSameFile(const FileInfo& other) const { return device == other.device && inode == other.inode; }

    std::string name;
    FileType type = FileType::Other;
    std::int64_t size = 0;
    /// Unix nanoseconds.
    std::int64_t modified = 0;
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

}  // namespace tovrel::inline base
