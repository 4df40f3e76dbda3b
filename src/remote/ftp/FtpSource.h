#pragma once

#include "remote/FS.h"
#include "remote/Server.h"

namespace tovrel::remote {

class FtpPool;

/// A folder tree on a plain FTP server. A stream closed before the end of its file ends its transfer with an ABOR, so
/// that its connection can serve again.
class FtpSource final : public FS, public RangeFS {
public:
    /// Logs in once. The profile's port must have been filled in.
    static Result<std::shared_ptr<FS>> Open(const Context& context, Config config, Duration useLimit = kUseLimit);

    Result<void> Close() override;
    std::string ID() const override { return id_; }
    Result<std::vector<Entry>> List(const Context& context, const std::string& folder) override;
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override;
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override;
    Result<std::unique_ptr<Stream>> OpenRange(const Context& context, const std::string& path,
                                              std::int64_t offset) override;

private:
    FtpSource(Config config, Duration useLimit);

    const std::string id_;
    const Duration useLimit_;
    const std::shared_ptr<FtpPool> pool_;
};

}  // namespace tovrel::remote
