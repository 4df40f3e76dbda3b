/*
 * Makes a uniquely named folder under TMPDIR, or under /tmp when that is empty, and resolves the
 * names given to its methods against it. Failures to create, write or read throw through Must.
 */
#include "support/TempFolder.h"

#include <fcntl.h>

#include "base/Environment.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "support/Must.h"

namespace tovrel::inline support {

TempFolder::TempFolder() {
    const std::string parent = Environment("TMPDIR");
    path_ = Must(MakeUniqueFolder(parent.empty() ? "/tmp" : parent, "t"));
}

TempFolder::~TempFolder() {
    // A failed removal is ignored, since an exception leaving a destructor would end the process.
    std::ignore = RemoveAll(path_);
}

std::string TempFolder::operator/(std::string_view name) const {
    return path::Join(path_, name);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
    // The name may hold subfolders: for "a/b.txt", "a" is made first. An existing file is replaced
    // whole.
    std::string file = *this / name;
    Must(MakeFolders(path::Dir(file)));
    Must(Must(OpenFile::Open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644)).Write(bytes));
    return file;
}

std::string TempFolder::Read(std::string_view name) const {
    return Must(ReadFile(*this / name));
}

std::vector<std::string> TempFolder::Names(std::string_view folder) const {
    std::vector<std::string> names;
    for (const FileInfo& info : ReadFolder(*this / folder).value_or(std::vector<FileInfo>())) {
        names.push_back(info.name);
    }
    return names;
}

}  // namespace tovrel::inline support
