#include "base/OpenFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "base/Path.h"
#include "base/Random.h"

namespace tovrel::inline base {

Result<OpenFile> OpenFile::Open(const std::string& path) {
    return Open(path, O_RDONLY | O_NONBLOCK);
}

Result<OpenFile> OpenFile::Open(const std::string& path, int flags, unsigned permissions) {
    TRY(path::CheckUsable("open", path));
    Descriptor descriptor(RetryInterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, permissions); }));
    if (!descriptor) {
        return Fail(Error::System(errno, "open", path));
    }
    return OpenFile(std::move(descriptor), path);
}

Result<OpenFile> OpenFile::CreateExclusive(const std::string& path, unsigned permissions) {
    return Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, permissions);
}

Result<OpenFile> OpenFile::CreateUnique(const std::string& folder, std::string_view prefix, std::string_view suffix) {
    while (true) {
        TRY_ASSIGN(const std::string random, RandomHex(5));
        auto file = CreateExclusive(path::Join(folder, fmt::format("{}{}{}", prefix, random, suffix)));
        if (file) {
            // Where the file system has no locks, `RemoveAbandoned` cannot take one either, and leaves the file alone.
            std::ignore = file->TryLock();
            return file;
        }
        if (!file.error().Is(ErrorKind::Exist)) {
            return file;
        }
    }
}

Result<std::size_t> OpenFile::Read(std::span<char> buffer) {
    const ssize_t count = RetryInterrupted([&] { return ::read(descriptor(), buffer.data(), buffer.size()); });
    if (count < 0) {
        return Fail(Error::System(errno, "read", path_));
    }
    return static_cast<std::size_t>(count);
}

Result<std::size_t> OpenFile::ReadAt(std::span<char> buffer, std::int64_t offset) const {
    std::span<char> rest = buffer;
    while (!rest.empty()) {
        const ssize_t count = RetryInterrupted([&] { return ::pread(descriptor(), rest.data(), rest.size(), offset); });
        if (count < 0) {
            return Fail(Error::System(errno, "read", path_));
        }
        if (count == 0) {
            break;
        }
        rest = rest.subspan(count);
        offset += count;
    }
    return buffer.size() - rest.size();
}

Result<void> OpenFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = RetryInterrupted([&] { return ::write(descriptor(), bytes.data(), bytes.size()); });
        if (count < 0) {
            return Fail(Error::System(errno, "write", path_));
        }
        bytes.remove_prefix(count);
    }
    return {};
}

Result<void> OpenFile::WriteAt(std::string_view bytes, std::int64_t offset) const {
    while (!bytes.empty()) {
        const ssize_t count =
            RetryInterrupted([&] { return ::pwrite(descriptor(), bytes.data(), bytes.size(), offset); });
        if (count < 0) {
            return Fail(Error::System(errno, "write", path_));
        }
        bytes.remove_prefix(count);
        offset += count;
    }
    return {};
}

Result<FileInfo> OpenFile::Stat() const {
    struct stat facts;
    if (::fstat(descriptor(), &facts) != 0) {
        return Fail(Error::System(errno, "stat", path_));
    }
    return FileInfo::FromStat(path::Base(path_), facts);
}

bool OpenFile::TryLock() const {
    return RetryInterrupted([&] { return ::flock(descriptor(), LOCK_EX | LOCK_NB); }) == 0;
}

Result<void> OpenFile::CheckNamed() const {
    TRY_ASSIGN(const FileInfo open, Stat());
    struct stat named;
    if (::lstat(path_.c_str(), &named) != 0) {
        return Fail(Error::System(errno, "stat", path_));
    }
    if (!open.IsSameFile(FileInfo::FromStat({}, named))) {
        return Fail("another file has taken the name of " + path_);
    }
    return {};
}

Result<void> OpenFile::Sync() const {
    if (RetryInterrupted([&] { return ::fsync(descriptor()); }) != 0) {
        return Fail(Error::System(errno, "sync", path_));
    }
    return {};
}

Result<void> OpenFile::Close() {
    if (descriptor_ && ::close(descriptor_.Release()) != 0 && errno != EINTR) {
        return Fail(Error::System(errno, "close", path_));
    }
    return {};
}

Result<void> RemoveAbandoned(const std::string& path) {
    auto opened = OpenFile::Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!opened) {
        return opened.error().Is(ErrorKind::NotExist) || opened.error().SystemCode() == ELOOP ? Result<void>()
                                                                                              : Fail(opened.error());
    }
    TRY_ASSIGN(const FileInfo facts, opened->Stat());
    if (!facts.IsRegular() || facts.owner != ::geteuid() || !opened->TryLock()) {
        return {};
    }
    TRY(opened->CheckNamed());
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Fail(Error::System(errno, "remove", path));
    }
    return {};
}

}  // namespace tovrel::inline base
