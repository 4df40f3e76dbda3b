#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/OpenFile.h"
#include "stream/File.h"

namespace tovrel::stream {

/// The local file of a full download, which serves blocks as far as it has been written. One task appends; any may
/// read.
class SavedCopy {
public:
    /// The copy has a descriptor of its own, so a read in progress never depends on what becomes of `local`.
    static Result<std::shared_ptr<SavedCopy>> Over(const OpenFile& local);

    explicit SavedCopy(OpenFile local) : local_(std::move(local)) {}

    std::int64_t available() const { return available_; }

    Result<void> Append(std::string_view bytes);

    bool Contains(const File& file, std::int64_t index) const;
    /// Null when absent or unreadable.
    Block Read(const File& file, std::int64_t index) const;

private:
    const OpenFile local_;
    std::atomic<std::int64_t> available_ = 0;
};

}  // namespace tovrel::stream
