#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "remote/FS.h"
#include "stream/Block.h"

namespace tovrel::stream {

/// One version of one file of a source, as `Store::Register` gives it. The store never closes the source.
struct File {
    std::int64_t BlockCount() const { return BlocksFor(entry.size); }
    bool HasBlock(std::int64_t index) const { return index >= 0 && index < BlockCount(); }
    std::int64_t BlockLength(std::int64_t index) const;
    BlockName NameOf(std::int64_t index) const;

    std::shared_ptr<remote::FS> fs;
    remote::Entry entry;
    /// Names the file in URLs, blocks and other caches, in this run and the next.
    std::string key;
};

/// 64 hex digits that change with the source's identity and the file's path, size or time.
std::string Key(const remote::FS& source, const remote::Entry& entry);

}  // namespace tovrel::stream
