/*
 * Serves files of the local disk through the same interface as the remote sources. Each read opens
 * the file anew: `ReadAt` goes through `OpenRange`, whose `FileStream` owns the open file and its
 * own position.
 */
#include "remote/Local.h"

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "platform/Rename.h"

namespace tovrel::remote {

namespace {

class FileStream final : public Stream {
public:
    FileStream(OpenFile file, std::int64_t offset) : file_(std::move(file)), offset_(offset) {}

    Result<std::size_t> Read(std::span<char> buffer) override {
        // Reads at an explicit offset, which advances only by what was really read; a failed read
        // leaves it unchanged.
        TRY_ASSIGN(const std::size_t count, file_.ReadAt(buffer, offset_));
        offset_ += static_cast<std::int64_t>(count);
        return count;
    }

private:
    OpenFile file_;
    std::int64_t offset_;
};

}  // namespace

Result<std::vector<Entry>> Local::List(const Context&, const std::string& folder) {
    TRY_ASSIGN(auto infos, ReadFolder(folder));
    std::vector<Entry> entries;
    entries.reserve(infos.size());
    for (FileInfo& info : infos) {
        if (info.name.starts_with('.')) {
            continue;
        }
        if (info.type == FileType::Link) {
            // A broken link, or one to a folder, fails this test and stays listed as the link
            // itself.
            if (auto target = Stat(path::Join(folder, info.name)); target && target->IsRegular()) {
                info = std::move(*target);
            }
        }
        entries.push_back(FromInfo(folder, info));
    }
    Sort(entries);
    return entries;
}

Result<std::size_t> Local::ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                                  std::int64_t offset) {
    TRY_ASSIGN(const auto stream, OpenRange(context, path, offset));
    return stream->ReadFull(buffer);
}

Result<void> Local::Rename(const Context&, const std::string& from, const std::string& to) {
    // Looks at the link rather than its target, so even a dangling link at `to` counts as
    // existing.
    const auto existing = Lstat(to);
    if (existing) {
        return Fail(DestinationExists());
    }
    // Only a definite "not there" lets the rename go on. With any other error, such as a denied
    // lookup, the destination may exist.
    if (!existing.error().Is(ErrorKind::NotExist)) {
        return Fail(existing.error());
    }
    if (!path::IsAbsolute(to)) {
        return Fail("Destination must be an absolute path");
    }
    return platform::RenameExclusive(from, to);
}

Result<std::unique_ptr<Stream>> Local::OpenRange(const Context& context, const std::string& path, std::int64_t offset) {
    TRY(context.Check());
    TRY_ASSIGN(auto file, OpenFile::Open(path));
    return std::make_unique<FileStream>(std::move(file), offset);
}

}  // namespace tovrel::remote
