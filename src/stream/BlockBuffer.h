#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/OpenFile.h"
#include "stream/Block.h"

namespace tovrel::stream {

/// Room for a block of that length, holding arbitrary bytes.
std::shared_ptr<std::string> NewBlockBuffer(std::int64_t length);

/// Null unless the file has that many bytes at the offset.
Block ReadBlock(const OpenFile& file, std::int64_t offset, std::int64_t length);

}  // namespace tovrel::stream
