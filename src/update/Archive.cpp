/*
 * Verifies a downloaded update archive and unpacks it into a new private folder. Verification
 * hands back the open descriptor it hashed, and unpacking can read from that same descriptor. All
 * entries are checked before the folder is made, so a refused archive leaves nothing on disk.
 * Files are then written through the folder's descriptor, and the seal is expanded from the
 * archive into memory as well.
 */
#include "update/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "platform/System.h"
#include "update/Bundle.h"
#include "update/Seal.h"
#include "update/Workspace.h"
#include "update/ZipReader.h"

namespace tovrel::update {

namespace {

using Entry = ZipReader::Entry;

constexpr std::uint64_t kMaxEntries = 20000;
constexpr std::uint64_t kMaxExpandedSize = std::uint64_t{1} << 31;
constexpr unsigned kSearchable = 0755;
constexpr unsigned kReadable = 0644;
/// Where some archivers put resource forks. It is tolerated, and never written.
constexpr std::string_view kResourceRoot = "__MACOSX";

std::string_view RootOf(std::string_view name) {
    return name.substr(0, name.find('/'));
}

// Backslashes and colons are refused because some systems treat them as separators. A name must
// equal its cleaned form, so "a/../b" fails. The root is tested apart, since a name such as "../b"
// can be clean and still lead out of the folder.
bool IsSafeName(const std::string& name) {
    return name.find_first_of("\\:") == name.npos && !path::IsAbsolute(name) && name == path::Clean(name) &&
           RootOf(name) != "..";
}

Result<std::vector<Entry>> CheckedEntries(const ZipReader& archive) {
    if (archive.count() == 0 || archive.count() > kMaxEntries) {
        return Fail("invalid update archive entry count");
    }
    std::vector<Entry> entries;
    std::set<std::string> seen;
    std::uint64_t room = kMaxExpandedSize;
    for (std::uint64_t index = 0; index < archive.count(); ++index) {
        TRY_ASSIGN(Entry entry, archive.At(index));
        if (!IsSafeName(entry.name)) {
            return Fail("unsafe update archive path");
        }
        // Names are compared in lower case, because on a file system that ignores case "Info" and
        // "info" would be one file.
        if (!seen.insert(ToLower(entry.name)).second) {
            return Fail("duplicate update archive entry");
        }
        if (entry.type == FileType::Other) {
            return Fail("update archive contains links or special files");
        }
        if (RootOf(entry.name) != kBundleName && RootOf(entry.name) != kResourceRoot) {
            return Fail("unexpected update archive root");
        }
        // Comparing with the room left, not with a running sum, cannot overflow. Of 2 GiB, an
        // entry of 1.5 GiB leaves 512 MiB, so a following one of 600 MiB is refused. Resource
        // entries use up room too, though they are not written.
        if (entry.size > room) {
            return Fail("expanded update archive is too large");
        }
        room -= entry.size;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<void> Extract(const ZipReader& archive, const Entry& entry, const std::string& path) {
    if (entry.type == FileType::Directory) {
        return MakeFolders(path, kSearchable);
    }
    // An archive need not list a folder before the files in it, or at all.
    TRY(MakeFolders(path::Dir(path), kSearchable));
    TRY_ASSIGN(OpenFile file, OpenFile::CreateExclusive(path, entry.executable ? kSearchable : kReadable));
    TRY(archive.Expand(entry, [&](std::string_view bytes) { return file.Write(bytes); }));
    // The previous bundle is deleted soon after the exchange, so this one has to survive a power cut.
    TRY(file.Sync());
    return file.Close();
}

}  // namespace

Result<OpenFile> VerifyArchive(const std::string& path, const Artifact& artifact) {
    auto opened = OpenFile::Open(path);
    if (!opened) {
        return Fail(NamingFile(opened.error(), "open", path::Base(path)));
    }
    OpenFile file = std::move(*opened);
    TRY_ASSIGN(const FileInfo info, file.Stat());
    // A wrong type or size is refused before the whole file is read for its digest.
    if (!info.IsRegular() || std::cmp_not_equal(info.size, artifact.size)) {
        return Fail("invalid update archive size or type");
    }
    TRY_ASSIGN(const std::string digest, DigestOf(file));
    if (digest != artifact.sha256) {
        return Fail("update checksum verification failed");
    }
    return file;
}

Result<StagedApp> ExtractApp(OpenFile& archive, const std::string& stage) {
    TRY_ASSIGN(const ZipReader reader, ZipReader::Open(archive));
    TRY_ASSIGN(const std::vector<Entry> entries, CheckedEntries(reader));

    // This fails if the name is taken, even by an empty folder, so the stage of an earlier try has
    // to be gone first.
    if (::mkdir(stage.c_str(), kOwnerOnlyFolder) != 0) {
        return Fail(Error::System(errno, "mkdir", path::Base(stage)));
    }
    // From here on the folder is known by its descriptor alone, checked to be the private one that was just made. It
    // gets nothing but folders and plain files, so no checked name leads out of it.
    TRY_ASSIGN(OpenFile folder, OpenFile::Open(stage, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    TRY_ASSIGN(const FileInfo info, folder.Stat());
    if (!info.IsDirectory() || info.permissions != kOwnerOnlyFolder || info.owner != ::getuid()) {
        return Fail("update workspace is not private");
    }
    const std::string root = platform::PathThrough(folder.descriptor());
    const std::string sealName = path::Join(kBundleName, kSealFile);
    std::string seal;
    for (const Entry& entry : entries) {
        if (RootOf(entry.name) != kResourceRoot) {
            if (const auto written = Extract(reader, entry, path::Join(root, entry.name)); !written) {
                return Fail(NamingFile(written.error(), "write", entry.name));
            }
        }
        // The seal is expanded a second time and not read back from the file just written. Without
        // such an entry it stays empty.
        if (entry.name == sealName && entry.type == FileType::Regular) {
            TRY(reader.Expand(entry, [&](std::string_view bytes) {
                seal += bytes;
                return Result<void>();
            }));
        }
    }
    // The folder goes along in the result because the bundle's path leads through its descriptor
    // and works only while that is open.
    return StagedApp{std::move(folder), path::Join(root, kBundleName), std::move(seal)};
}

Result<StagedApp> ExtractApp(const std::string& archive, const std::string& stage) {
    TRY_ASSIGN(OpenFile file, OpenFile::Open(archive));
    return ExtractApp(file, stage);
}

}  // namespace tovrel::update
