#include "base/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::inline base {

namespace {

// As the kernel's own limit on the links in one path.
constexpr int kMostLinks = 40;

/// Where a file of this name is written: at the end of the user's own links, so that they keep pointing at it. A link
/// of another user's is not followed.
Result<std::string> Target(std::string path) {
    for (int links = 0; links < kMostLinks; ++links) {
        const auto facts = Lstat(path);
        if (!facts || facts->type != FileType::Link) {
            return path;
        }
        if (facts->owner != ::geteuid()) {
            return Fail(Error::System(EPERM, "follow", path + " (a link of another user)"));
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return Fail(Error::System(errno, "read link", path));
        }
        target.resize(length);
        path = path::IsAbsolute(target) ? path::Clean(target) : path::Join(path::Dir(path), target);
    }
    return Fail(Error::System(ELOOP, "follow", path));
}

}  // namespace

Result<AtomicFile> AtomicFile::Create(std::string path, std::string_view prefix, std::string_view suffix) {
    TRY_ASSIGN(path, Target(std::move(path)));
    TRY_ASSIGN(auto file, OpenFile::CreateUnique(path::Dir(path), prefix, suffix));
    AtomicFile atomic(std::move(file), std::move(path));
    // A file that is there already keeps its mode, such as that of a playlist shared with others.
    if (const auto present = Stat(atomic.path_);
        present && present->IsRegular() && ::fchmod(atomic.file_.descriptor(), present->permissions) != 0) {
        return Fail(Error::System(errno, "save", atomic.path_));
    }
    return atomic;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, false)) {}

AtomicFile::~AtomicFile() {
    if (temporary_) {
        std::ignore = Remove(file_.path());
    }
}

Result<void> AtomicFile::Write(std::string_view bytes) {
    return Named(file_.Write(bytes));
}

Result<void> AtomicFile::Commit(Durability durability) {
    if (durability == Durability::Synced) {
        TRY(Named(file_.Sync()));
    }
    TRY(Named(file_.Close()));
    TRY(Rename(file_.path(), path_));
    temporary_ = false;
    return {};
}

Result<void> AtomicFile::Named(Result<void> done) const {
    if (!done && done.error().SystemCode() != 0) {
        return Fail(Error::System(done.error().SystemCode(), "save", path_));
    }
    return done;
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes, Durability durability,
                                 std::string_view prefix) {
    TRY_ASSIGN(auto file, AtomicFile::Create(path, prefix));
    TRY(file.Write(bytes));
    // The temporary name must still hold what was written, and not a file or link put in its place.
    TRY(file.file().CheckNamed());
    return file.Commit(durability);
}

}  // namespace tovrel::inline base
