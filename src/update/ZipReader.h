#pragma once

#include <cstdint>
#include <functional>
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

    /// Reads through a descriptor of its own onto the same open file.
    static Result<ZipReader> Open(const OpenFile& file);

    std::uint64_t count() const;
    Result<Entry> At(std::uint64_t index) const;
    /// Takes the entry's data as it is expanded.
    using Sink = std::function<Result<void>(std::string_view bytes)>;

    /// Hands the entry's data on, and fails as soon as it proves not to have the stated size.
    Result<void> Expand(const Entry& entry, const Sink& sink) const;

private:
    explicit ZipReader(zip* archive);

    std::unique_ptr<zip, void (*)(zip*)> archive_;
};

}  // namespace tovrel::update
