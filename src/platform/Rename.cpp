/*
 * Gives files their names through Linux calls that refuse a taken name instead of overwriting it.
 * Publish tries a hard link to the open descriptor first and falls back to RenameExclusive, then
 * compares what landed under the name with the open file. PublishNumbered repeats Publish with new
 * names while the failure is a taken one. Exchange stands apart and swaps two names.
 */
#include "platform/Rename.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/core.h>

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
        // Linking before removing means the file has both names for a moment, never none.
        return Remove(from);
    }
    return Fail(Error::System(code, "rename", from + " " + to));
}

Result<void> Publish(const OpenFile& temporary, const std::string& path) {
    TRY(path::CheckUsable("link", path));
    TRY(temporary.CheckNamed());
    // Through the descriptor, the link names the open file even if its temporary name has been taken meanwhile.
    const std::string opened = fmt::format("/proc/self/fd/{}", temporary.descriptor());
    // The /proc entry is a symbolic link, so without AT_SYMLINK_FOLLOW the call would try to link
    // that entry and not the open file.
    if (::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        // A name that now holds another file must stay. A failed removal is ignored because the
        // file already has its final name.
        if (temporary.CheckNamed()) {
            std::ignore = Remove(temporary.path());
        }
        return {};
    }
    // A taken name is final. Other failures, such as a file system without hard links, go on to
    // the rename.
    if (errno == EEXIST) {
        return Fail(Error::System(errno, "link", path));
    }
    TRY(RenameExclusive(temporary.path(), path));
    TRY_ASSIGN(const FileInfo open, temporary.Stat());
    // Lstat does not follow a symbolic link, so a link moved here is not mistaken for the file it
    // points to.
    TRY_ASSIGN(const FileInfo named, Lstat(path));
    if (!open.IsSameFile(named)) {
        // Another file took the temporary name between the check and the rename: give it its name back.
        std::ignore = RenameExclusive(path, temporary.path());
        return Fail("another file has taken the name of " + temporary.path());
    }
    return {};
}

Result<std::string> PublishNumbered(const OpenFile& temporary, const std::string& folder, std::string_view stem,
                                    std::string_view extension) {
    constexpr int kCandidates = 10'000;
    // Number 0 adds no suffix: "film" and ".mkv" give "film.mkv", then "film (1).mkv", up to "film
    // (9999).mkv".
    for (int number = 0; number < kCandidates; ++number) {
        std::string candidate =
            path::Join(folder, fmt::format("{}{}{}", stem, number ? fmt::format(" ({})", number) : "", extension));
        const auto published = Publish(temporary, candidate);
        if (published) {
            return candidate;
        }
        // Another number helps only against a taken name, so other errors end the search at once.
        if (!published.error().Is(ErrorKind::Exist)) {
            return Fail(published.error());
        }
    }
    return Fail("too many files with the same name");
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
