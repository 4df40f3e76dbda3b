/*
 * Works out the length and name of a file's blocks, and the key those names contain.
 */
#include "stream/File.h"

#include <algorithm>

#include <fmt/core.h>

#include "base/Sha256.h"

namespace tovrel::stream {

std::int64_t File::BlockLength(std::int64_t index) const {
    // With a size of 2.5 blocks, index 2 gives the half; index 3 would give a negative length.
    return std::min(kBlockSize, entry.size - index * kBlockSize);
}

BlockName File::NameOf(std::int64_t index) const {
    return fmt::format("v2-{}-{}", key, index);
}

std::string Key(const remote::FS& source, const remote::Entry& entry) {
    return Sha256HexOfFields({source.ID(), entry.path, std::to_string(entry.size), std::to_string(entry.modified)});
}

}  // namespace tovrel::stream
