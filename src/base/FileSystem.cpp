#include "base/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/OpenFile.h"
#include "base/Path.h"

namespace tovrel::inline base {

namespace {

/// Makes a system call on one path; the call returns whether it succeeded.
template <typename Call>
Result<void> OnPath(std::string_view operation, const std::string& path, Call call) {
    TRY(path::CheckUsable(operation, path));
    if (!call(path.c_str())) {
        return Fail(Error::System(errno, operation, path));
    }
    return {};
}

bool IsFolder(const std::string& path) {
    const auto info = Stat(path);
    return info && info->IsDirectory();
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
    struct stat facts;
    TRY(OnPath("stat", path, [&](const char* name) { return ::stat(name, &facts) == 0; }));
    return FileInfo::FromStat(path::Base(path), facts);
}

Result<FileInfo> Lstat(const std::string& path) {
    struct stat facts;
    TRY(OnPath("lstat", path, [&](const char* name) { return ::lstat(name, &facts) == 0; }));
    return FileInfo::FromStat(path::Base(path), facts);
}

Result<std::vector<FileInfo>> ReadFolder(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(nullptr, ::closedir);
    TRY(OnPath("open", path, [&](const char* name) {
        folder.reset(::opendir(name));
        return folder != nullptr;
    }));

    std::vector<FileInfo> entries;
    for (errno = 0; const dirent* entry = ::readdir(folder.get()); errno = 0) {
        const std::string_view name = entry->d_name;
        struct stat facts;
        if (name != "." && name != ".." &&
            ::fstatat(::dirfd(folder.get()), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0) {
            entries.push_back(FileInfo::FromStat(std::string(name), facts));
        }
    }
    if (errno != 0) {
        return Fail(Error::System(errno, "read", path));
    }
    std::ranges::sort(entries, {}, &FileInfo::name);
    return entries;
}

Result<std::string> ReadFile(const std::string& path, std::size_t limit) {
    TRY_ASSIGN(auto file, OpenFile::Open(path));
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() < limit) {
        TRY_ASSIGN(const auto count, file.Read({buffer, std::min(sizeof buffer, limit - bytes.size())}));
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
    }
    return bytes;
}

Result<void> MakeFolders(const std::string& path, unsigned permissions) {
    if (IsFolder(path)) {
        return {};
    }
    if (const std::string parent = path::Dir(path::Clean(path)); parent != "." && parent != "/") {
        TRY(MakeFolders(parent, permissions));
    }
    auto made = OnPath("mkdir", path, [&](const char* name) { return ::mkdir(name, permissions) == 0; });
    // Another task may have been quicker.
    return !made && IsFolder(path) ? Result<void>() : made;
}

Result<std::string> MakeUniqueFolder(const std::string& parent, std::string_view prefix) {
    const std::string pattern = path::Join(parent, std::string(prefix) + "XXXXXX");
    std::string made = pattern;
    TRY(OnPath("mkdir", pattern, [&](const char*) { return ::mkdtemp(made.data()) != nullptr; }));
    return made;
}

Result<void> Rename(const std::string& from, const std::string& to) {
    TRY(path::CheckUsable("rename", from));
    return OnPath("rename", to, [&](const char* name) { return std::rename(from.c_str(), name) == 0; });
}

Result<void> Remove(const std::string& path) {
    return OnPath("remove", path, [](const char* name) { return std::remove(name) == 0; });
}

Result<void> RemoveAll(const std::string& path) {
    TRY(path::CheckUsable("remove", path));
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        return Fail(Error::System(error.value(), "remove", path));
    }
    return {};
}

Result<void> SetModified(const std::string& path, std::int64_t modified) {
    const std::chrono::nanoseconds time(modified);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const timespec times[] = {{0, UTIME_OMIT}, {seconds.count(), (time - seconds).count()}};
    return OnPath("touch", path, [&](const char* name) { return ::utimensat(AT_FDCWD, name, times, 0) == 0; });
}

Result<std::string> AbsolutePath(const std::string& path) {
    if (path::IsAbsolute(path)) {
        return path::Clean(path);
    }
    char current[PATH_MAX];
    if (!::getcwd(current, sizeof current)) {
        return Fail(Error::System(errno, "getcwd"));
    }
    return path::Join(current, path);
}

Result<std::string> RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    TRY(OnPath("resolve", path, [&](const char* name) { return ::realpath(name, resolved) != nullptr; }));
    return std::string(resolved);
}

}  // namespace tovrel::inline base
