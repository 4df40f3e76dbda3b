#include "update/Workspace.h"

#include <unistd.h>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "update/Bundle.h"

namespace tovrel::update {

Result<void> validateWorkspace(const std::string& bundle, const std::string& workspace) {
    if (!path::IsAbsolute(bundle) || !path::IsAbsolute(workspace) || workspace != path::Clean(workspace) ||
        path::Dir(workspace) != path::Dir(bundle) || !path::Base(workspace).starts_with(kWorkspacePrefix)) {
        return Fail("invalid update workspace");
    }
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
