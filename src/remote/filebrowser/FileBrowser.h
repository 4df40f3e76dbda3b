#pragma once

#include <memory>
#include <optional>

#include "remote/Config.h"
#include "remote/FS.h"

namespace tovrel::remote {

/// An account on a File Browser server. It reads the files that it has listed; a view from `ForEntry` shares the
/// session, and reads that one file whether it was listed or not.
class FileBrowser final : public FS, public RangeFS, public BoundedRangeFS, public EntryFS {
public:
    /// Normalises the profile and logs in.
    static Result<std::shared_ptr<FileBrowser>> Open(const Context& context, const Config& config);

    /// Whether the account may not rename.
    bool ReadOnly() const;

    Result<void> Close() override;
    std::string ID() const override;
    Result<std::vector<Entry>> List(const Context& context, const std::string& folder) override;
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override;
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override;
    Result<std::unique_ptr<Stream>> OpenRange(const Context& context, const std::string& path,
                                              std::int64_t offset) override;
    Result<std::unique_ptr<Stream>> OpenRangeTo(const Context& context, const std::string& path, std::int64_t from,
                                                std::int64_t to) override;
    std::shared_ptr<FS> ForEntry(const Entry& entry) override;

private:
    struct Account;

    FileBrowser(std::shared_ptr<Account> account, std::optional<Entry> only)
        : account_(std::move(account)), only_(std::move(only)) {}

    /// The version of the file that reads of that path are for.
    Result<Entry> bound(const std::string& path) const;

    const std::shared_ptr<Account> account_;
    const std::optional<Entry> only_;
};

}  // namespace tovrel::remote
