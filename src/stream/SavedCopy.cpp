/*
 * Lets blocks be served from a file while it is still being written, with available_ as the
 * boundary between written and unwritten bytes.
 */
#include "stream/SavedCopy.h"

#include <fcntl.h>

#include <iterator>

#include "stream/BlockBuffer.h"

namespace tovrel::stream {

Result<std::shared_ptr<SavedCopy>> SavedCopy::Over(const OpenFile& local) {
    Descriptor duplicate(::fcntl(local.descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!duplicate) {
        return Fail(Error::System(errno, "open", local.path()));
    }
    return std::make_shared<SavedCopy>(OpenFile(std::move(duplicate), local.path()));
}

Result<void> SavedCopy::Append(std::string_view bytes) {
    TRY(local_.WriteAt(bytes, available_));
    // Raised only after the write succeeded, so Contains never accepts a block whose bytes are not
    // there yet.
    available_ += std::ssize(bytes);
    return {};
}

bool SavedCopy::Contains(const File& file, std::int64_t index) const {
    return available_ >= index * kBlockSize + file.BlockLength(index);
}

Block SavedCopy::Read(const File& file, std::int64_t index) const {
    return Contains(file, index) ? ReadBlock(local_, index * kBlockSize, file.BlockLength(index)) : nullptr;
}

}  // namespace tovrel::stream
