#pragma once

#include "remote/FS.h"

namespace tovrel::remote {

/// This machine's file system, by absolute paths. It keeps no state, so closing it changes nothing.
class Local final : public FS, public RangeFS {
public:
    Result<void> Close() override { return {}; }
    std::string ID() const override { return "local"; }
    /// Leaves out hidden entries. A link is listed as a file; one to a regular file has its target's size and time.
    Result<std::vector<Entry>> List(const Context& context, const std::string& folder) override;
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override;
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override;
    Result<std::unique_ptr<Stream>> OpenRange(const Context& context, const std::string& path,
                                              std::int64_t offset) override;
};

/// Whether the source's paths can be handed to other programs as they are.
inline bool IsLocal(const FS& source) {
    return dynamic_cast<const Local*>(&source) != nullptr;
}

}  // namespace tovrel::remote
