/*
 * Reads ZIP archives through libzip. Open gives the library a duplicate of the caller's
 * descriptor, At turns the metadata of one entry into an Entry, and Expand streams that entry's
 * data to a sink while it counts the bytes against the stated size. The methods share one
 * read-only archive handle, which is discarded together with the reader.
 */
#include "update/ZipReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include "base/Defer.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"

namespace tovrel::update {

namespace {

constexpr std::size_t kChunkSize = 128 * kKiB;
/// The file mode is the upper half of an entry's external attributes.
constexpr int kModeShift = 16;

Error ZipError(zip_error_t* error) {
    return Error(std::string("zip: ") + zip_error_strerror(error));
}

FileType TypeOf(std::string_view name, mode_t mode) {
    // A mode without type bits is not Other: the name decides, so mode 0 with "docs/" is a folder.
    // A symlink's mode, 0120777, gives Other.
    if ((mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode)) {
        return FileType::Other;
    }
    return S_ISDIR(mode) || name.ends_with('/') ? FileType::Directory : FileType::Regular;
}

}  // namespace

ZipReader::ZipReader(zip* archive) : archive_(archive, zip_discard) {}

Result<ZipReader> ZipReader::Open(const OpenFile& file) {
    // A duplicate shares its file offset with the original, so this seek, and later reads of the
    // archive, move the position of the caller's file as well.
    const int descriptor = ::dup(file.descriptor());
    if (descriptor < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) {
        // Saved first, because close may change errno.
        const int code = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return Fail(Error::System(code, "open", path::Base(file.path())));
    }
    int code = 0;
    // Once open, the archive owns the descriptor.
    if (zip* archive = zip_fdopen(descriptor, ZIP_RDONLY, &code)) {
        return ZipReader(archive);
    }
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const Defer release([&] { zip_error_fini(&error); });
    return Fail(ZipError(&error));
}

std::uint64_t ZipReader::count() const {
    return zip_get_num_entries(archive_.get(), 0);
}

Result<ZipReader::Entry> ZipReader::At(std::uint64_t index) const {
    zip_stat_t facts;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_stat_index(archive_.get(), index, ZIP_FL_ENC_RAW, &facts) != 0 ||
        zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes) != 0) {
        return Fail(ZipError(zip_get_error(archive_.get())));
    }
    // From these systems, attributes of 0x81ED0000 shift down to 0100755, a regular file that is
    // executable. For others the mode is 0, so the type comes from the name and the entry is not
    // executable.
    const mode_t mode = system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X ? attributes >> kModeShift : 0;
    return Entry{.index = index,
                 .name = std::string(TrimSuffix(facts.name, "/")),
                 .type = TypeOf(facts.name, mode),
                 .executable = (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0,
                 .size = facts.size};
}

Result<void> ZipReader::Expand(const Entry& entry, const Sink& sink) const {
    zip_file_t* data = zip_fopen_index(archive_.get(), entry.index, 0);
    if (!data) {
        return Fail(ZipError(zip_get_error(archive_.get())));
    }
    const Defer close([data] { zip_fclose(data); });

    std::string buffer(kChunkSize, '\0');
    std::uint64_t total = 0;
    zip_int64_t count = 0;
    do {
        // Asks for at most one byte beyond the stated size. With a size of 10, an entry that holds
        // more brings the total to 11 and ends the loop, however much would follow. The sink may
        // have received that extra byte, so what it wrote counts only once Expand succeeds.
        count = zip_fread(data, buffer.data(), std::min<std::uint64_t>(buffer.size(), entry.size + 1 - total));
        if (count > 0) {
            TRY(sink({buffer.data(), static_cast<std::size_t>(count)}));
            total += count;
        }
    } while (count > 0 && total <= entry.size);

    // This includes a CRC mismatch, which libzip reports at the end of the data; that is why the
    // loop reads on until the count is 0.
    if (count < 0) {
        return Fail(ZipError(zip_file_get_error(data)));
    }
    if (total != entry.size) {
        return Fail("invalid expanded size for " + entry.name);
    }
    return {};
}

}  // namespace tovrel::update
