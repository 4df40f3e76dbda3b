/*
 * Repeats Read on the unfilled rest of the buffer, since one Read may return less than was asked
 * for.
 */
#include "remote/FS.h"

namespace tovrel::remote {

Result<std::size_t> Stream::ReadFull(std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // An error returns at once, without the count of bytes already placed in the buffer.
        TRY_ASSIGN(const std::size_t count, Read(buffer.subspan(filled)));
        if (count == 0) {
            break;
        }
        filled += count;
    }
    return filled;
}

}  // namespace tovrel::remote
