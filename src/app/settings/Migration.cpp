/*
 * Carries settings files and the cache folder over from a former application name. The files are
 * renamed, and the first error stops the rest; the cache folder stays where it is, and only the
 * choice of path depends on what exists.
 */
#include "app/settings/Migration.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "platform/Rename.h"

namespace tovrel::app {

namespace {

bool IsAbsent(const Result<FileInfo>& info) {
    return !info && info.error().Is(ErrorKind::NotExist);
}

Result<void> MigrateFile(const std::string& home, std::string_view oldName, std::string_view newName) {
    const std::string from = path::Join(home, oldName);
    const std::string to = path::Join(home, newName);
    // Anything already under the new name wins, even a dangling link, which Lstat reports as
    // present. Errors other than absence are passed on.
    if (const auto present = Lstat(to); !IsAbsent(present)) {
        TRY(present);
        return {};
    }
    const auto former = Lstat(from);
    if (IsAbsent(former)) {
        return {};
    }
    TRY(former);
    if (!former->IsRegular()) {
        return Fail(fmt::format("cannot migrate {}: expected a regular settings file", oldName));
    }
    // The mode is narrowed before the rename, so the file never appears under its new name with
    // wider access.
    if (::chmod(from.c_str(), kOwnerOnlyFile) != 0) {
        return Fail(Error::System(errno, "chmod", from));
    }
    // If another process creates the target after the check above, its file is kept and this
    // counts as success.
    if (const auto moved = platform::RenameExclusive(from, to); !moved && !moved.error().Is(ErrorKind::Exist)) {
        return Fail(moved.error().Wrap(fmt::format("migrate {}: ", oldName)));
    }
    return {};
}

}  // namespace

Result<std::string> migrateOlvane(const std::string& cacheFolder, const std::string& home) {
    TRY(MigrateFile(home, ".olvane.json", ".tovrel.json"));
    TRY(MigrateFile(home, ".olvane_known_hosts", ".tovrel_known_hosts"));

    const std::string present = path::Join(cacheFolder, "Tovrel");
    const std::string former = path::Join(cacheFolder, "Olvane");
    const auto formerInfo = Stat(former);
    return IsAbsent(Stat(present)) && formerInfo && formerInfo->IsDirectory() ? former : present;
}

}  // namespace tovrel::app
