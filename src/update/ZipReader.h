#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/FileInfo.h"
#include "base/OpenFile.h"

struct zip;

namespace tovrel::update {

/// An open ZIP archive. It reports what the entries claim, and judges nothing.
class ZipReader {
public:
    struct Entry {
        std::uint64_t index = 0;
        /// Without a folder's trailing slash.
        std::string name;
        FileType type = FileType::Regular;
        bool executable = false;
        std::uint64_t size = 0;
    };

    static Result<ZipReader> Open(const std::string& path);

    std::uint64_t count() const;
    Result<Entry> At(std::uint64_t index) const;
    /// Writes the entry's data, and fails as soon as it proves not to have the stated size.
    Result<void> Expand(const Entry& entry, OpenFile& file) const;

private:
    explicit ZipReader(zip* archive);

    std::unique_ptr<zip, void (*)(zip*)> archive_;
};

}  // namespace tovrel::update
