/*
 * Decides which folders beside a bundle count as update workspaces, and cleans up or signals in
 * them. RemoveLeftovers and MarkHealthy both put a path through validateWorkspace before they
 * delete or write there. RemoveLeftovers also tries the lock beside the bundle to learn whether a
 * helper is at work.
 */
#include "update/Workspace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "update/Bundle.h"

namespace tovrel::update {

Result<void> validateWorkspace(const std::string& bundle, const std::string& workspace) {
    // For the bundle /Apps/X.app, a workspace has to be directly in /Apps, start with the prefix
    // and be spelled in its clean form, without parts such as "..".
    if (!path::IsAbsolute(bundle) || !path::IsAbsolute(workspace) || workspace != path::Clean(workspace) ||
        path::Dir(workspace) != path::Dir(bundle) || !path::Base(workspace).starts_with(kWorkspacePrefix)) {
        return Fail("invalid update workspace");
    }
    // The whole path is compared, so a symlink in a parent folder is refused as well. A path that
    // cannot be resolved becomes an empty string and fails too.
    if (RealPath(workspace).value_or("") != workspace) {
        return Fail("update workspace must not be a symlink");
    }
    TRY_ASSIGN(const FileInfo info, Lstat(workspace));
    // A folder inherits the set-group-ID bit of its parent, which gives nobody access.
    constexpr unsigned kAccessBits = 0777;
    if (!info.IsDirectory() || (info.permissions & kAccessBits) != kOwnerOnlyFolder || info.owner != ::getuid()) {
        return Fail("update workspace is not private");
    }
    return {};
}

std::string LockFileFor(const std::string& bundle) {
    return path::Join(path::Dir(bundle), "." + path::Base(bundle) + ".update-lock");
}

void RemoveLeftovers(const std::string& bundle, bool reportShown) {
    // Without a lock file no helper has ever run here. Holding the lock, as we remove, keeps new helpers away.
    const auto lock = OpenFile::Open(LockFileFor(bundle), O_RDWR | O_NOFOLLOW);
    // LOCK_NB makes flock fail at once if another process holds the lock. When the file cannot be
    // opened, ENOENT alone means that no helper runs; any other error counts as a running one, so
    // that nothing in use is removed.
    const bool helperRuns =
        lock ? ::flock(lock->descriptor(), LOCK_EX | LOCK_NB) != 0 : lock.error().SystemCode() != ENOENT;
    const std::string folder = path::Dir(bundle);
    for (const FileInfo& entry : ReadFolder(folder).value_or(std::vector<FileInfo>())) {
        const std::string work = path::Join(folder, entry.name);
        if (!entry.name.starts_with(kWorkspacePrefix) || !validateWorkspace(bundle, work)) {
            continue;
        }
        const bool report = Lstat(path::Join(work, kFailureFile)).has_value();
        // A workspace with a report goes by `reportShown` alone, and one without goes by the lock
        // alone.
        if (report ? reportShown : !helperRuns) {
            std::ignore = RemoveAll(work);
        }
    }
}

Error NamingFile(const Error& error, std::string_view operation, std::string_view name) {
    return error.SystemCode() != 0 ? Error::System(error.SystemCode(), operation, name) : error;
}

void KeepOnlyReport(const std::string& workspace) {
    // These are the names to remove, not the one to keep: a new kind of workspace file has to be
    // added here, or it stays beside the report.
    for (const std::string_view name : {kStageFolder, kArchiveFile, kManifestFile, kHealthFile}) {
        std::ignore = RemoveAll(path::Join(workspace, name));
    }
}

Result<void> MarkHealthy(const Build& build, const std::string& executable, const std::string& workspace) {
    if (workspace.empty()) {
        return {};
    }
    TRY_ASSIGN(const std::string bundle, bundleFor(build, executable));
    TRY(validateWorkspace(bundle, workspace));
    TRY_ASSIGN(OpenFile file, OpenFile::CreateExclusive(path::Join(workspace, kHealthFile)));
    TRY(file.Write(std::to_string(::getpid())));
    return file.Close();
}

}  // namespace tovrel::update
