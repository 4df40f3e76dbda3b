#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Descriptor.h"
#include "base/FileInfo.h"

namespace tovrel::inline base {

constexpr unsigned kOwnerOnlyFile = 0600;

/// An open file, whose errors name its path. The calls with an offset may be made from several threads at once.
class OpenFile {
public:
    OpenFile(Descriptor descriptor, std::string path) : descriptor_(std::move(descriptor)), path_(std::move(path)) {}

    /// Opens for reading. Never blocks on a named pipe.
    static Result<OpenFile> Open(const std::string& path);
    /// Opens with the flags of `open(2)`.
    static Result<OpenFile> Open(const std::string& path, int flags, unsigned permissions = kOwnerOnlyFile);
    /// Creates a new file for reading and writing; fails with `ErrorKind::Exist` when the name is taken, also by a
    /// symbolic link, which is never followed.
    static Result<OpenFile> CreateExclusive(const std::string& path, unsigned permissions = kOwnerOnlyFile);
    /// Creates a new owner-only file in `folder` with a random text between `prefix` and `suffix`. The file is locked
    /// (`flock`, where the file system has locks) for as long as it stays open here or in a child, so that
    /// `RemoveAbandoned` leaves it alone.
    static Result<OpenFile> CreateUnique(const std::string& folder, std::string_view prefix,
                                         std::string_view suffix = {});

    const std::string& path() const { return path_; }
    int descriptor() const { return descriptor_.get(); }

    /// Reads what is there, up to the buffer's size; 0 at the end.
    Result<std::size_t> Read(std::span<char> buffer);
    /// Fills the buffer; the count is short only at the end of the file.
    Result<std::size_t> ReadAt(std::span<char> buffer, std::int64_t offset) const;
    Result<void> Write(std::string_view bytes);
    Result<void> WriteAt(std::string_view bytes, std::int64_t offset) const;

    Result<FileInfo> Stat() const;
    /// Takes the file's lock (`flock`) unless another open file holds it, in this process or another.
    bool TryLock() const;
    /// Fails unless the path still names this very file, and not a link or another file put in its place.
    Result<void> CheckNamed() const;
    Result<void> Sync() const;
    /// Reports the write errors that some file systems hold back until now. Closing twice does nothing.
    Result<void> Close();

private:
    Descriptor descriptor_;
    std::string path_;
};

/// Removes a temporary file that was made by `OpenFile::CreateUnique` and that no running process holds any more. A
/// link, a file of another owner or one still held is left alone; a missing one is not an error.
Result<void> RemoveAbandoned(const std::string& path);

}  // namespace tovrel::inline base
