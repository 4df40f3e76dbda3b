#pragma once

#include "base/Semaphore.h"
#include "remote/FS.h"
#include "remote/Server.h"

namespace tovrel::remote {

class SftpSession;

/// A folder tree on an SSH server, over one connection that is made again after it has failed. A bounded range lets
/// it ask for all of the bytes at once, and for none too many.
class SftpSource final : public FS, public RangeFS, public BoundedRangeFS {
public:
    /// Connects once. The profile's port must have been filled in.
    static Result<std::shared_ptr<FS>> Open(const Context& context, std::string knownHostsPath, Config config,
                                            Duration useLimit = kUseLimit);

    Result<void> Close() override;
    std::string ID() const override { return identity(config_); }
    /// A link to a file has its target's size and time.
    Result<std::vector<Entry>> List(const Context& context, const std::string& folder) override;
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override;
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override;
    Result<std::unique_ptr<Stream>> OpenRange(const Context& context, const std::string& path,
                                              std::int64_t offset) override;
    Result<std::unique_ptr<Stream>> OpenRangeTo(const Context& context, const std::string& path, std::int64_t from,
                                                std::int64_t to) override;

private:
    SftpSource(std::string knownHostsPath, Config config, Duration useLimit)
        : knownHostsPath_(std::move(knownHostsPath)), config_(std::move(config)), useLimit_(useLimit) {}

    /// The live session. Callers queue behind the one that connects.
    Result<std::shared_ptr<SftpSession>> client(const Context& context);

    const std::string knownHostsPath_;
    const Config config_;
    const Duration useLimit_;
    CancelScope open_;
    Semaphore sessionTurn_{1};
    std::shared_ptr<SftpSession> session_;
};

}  // namespace tovrel::remote
