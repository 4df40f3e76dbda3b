#include "platform/Rename.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::platform {

Result<void> RenameExclusive(const std::string& from, const std::string& to) {
    TRY(path::CheckUsable("rename", from));
    TRY(path::CheckUsable("rename", to));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    const int code = errno;
    // NFS does not know the flag, but a hard link is just as exclusive.
    if (code == EINVAL && ::link(from.c_str(), to.c_str()) == 0) {
        return Remove(from);
    }
    return Fail(Error::System(code, "rename", from + " " + to));
}

Result<void> Publish(const std::string& temporary, const std::string& path) {
    TRY(path::CheckUsable("link", path));
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        std::ignore = Remove(temporary);
        return {};
    }
    if (errno == EEXIST) {
        return Fail(Error::System(errno, "link", path));
    }
    return RenameExclusive(temporary, path);
}

Result<void> Exchange(const std::string& first, const std::string& second) {
    TRY(path::CheckUsable("exchange", first));
    TRY(path::CheckUsable("exchange", second));
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
        const int code = errno;
        return Fail(Error::System(code, "exchange", first + " " + second));
    }
    return {};
}

}  // namespace tovrel::platform
