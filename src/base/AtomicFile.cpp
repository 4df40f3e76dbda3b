#include "base/AtomicFile.h"

#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::inline base {

Result<AtomicFile> AtomicFile::Create(std::string path, std::string_view prefix, std::string_view suffix) {
    TRY_ASSIGN(auto file, OpenFile::CreateUnique(path::Dir(path), prefix, suffix));
    return AtomicFile(std::move(file), std::move(path));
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

Result<void> AtomicFile::Commit(Durability durability) {
    if (durability == Durability::Synced) {
        TRY(file_.Sync());
    }
    TRY(file_.Close());
    TRY(Rename(file_.path(), path_));
    temporary_ = false;
    return {};
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes, Durability durability,
                                 std::string_view prefix) {
    TRY_ASSIGN(auto file, AtomicFile::Create(path, prefix));
    TRY(file.Write(bytes));
    return file.Commit(durability);
}

}  // namespace tovrel::inline base
