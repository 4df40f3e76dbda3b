#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "remote/FS.h"
#include "swarm/Lease.h"
#include "swarm/PeersFile.h"
#include "swarm/Status.h"

namespace tovrel::swarm {

class Metainfo;

/// One open torrent as a read-only source, made by `Manager::Open`. A read waits until its pieces have arrived and
/// passed their hashes; nothing is downloaded that no reader is about to read.
class FS final : public remote::FS,
                 public remote::RangeFS,
                 public remote::ReadAheadFS,
                 public std::enable_shared_from_this<FS> {
public:
    FS(Lease lease, std::shared_ptr<const Metainfo> metainfo, std::string peersPath, std::int64_t readAhead);
    ~FS() override;

    Result<void> Close() override;
    std::string ID() const override;
    Result<std::vector<remote::Entry>> List(const Context& context, const std::string& folder) override;
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override;
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override;
    Result<std::unique_ptr<remote::Stream>> OpenRange(const Context& context, const std::string& path,
                                                      std::int64_t offset) override;
    int ReadAheadConcurrency() const override { return 1; }
    /// Its engine reader wants the whole `reach` fetched ahead, where that is further than the usual read-ahead: a
    /// peer far away keeps only what it is asked for under way, and no more than its round trip lets pass.
    Result<std::unique_ptr<remote::Stream>> OpenAhead(const Context& context, const std::string& path,
                                                      std::int64_t offset, std::int64_t reach) override;

    std::string Name() const;
    /// The magnet link that opens this torrent again.
    std::string Source() const;
    bool ReadOnly() const { return true; }
    swarm::Status Status();

private:
    Result<std::unique_ptr<remote::Stream>> Open(const Context& context, const std::string& path, std::int64_t offset,
                                                 bool ahead, std::int64_t readAhead);
    Result<void> CheckOpen(const Context& context) const;
    void SavePeersIfDue();

    Lease lease_;
    const std::shared_ptr<const Metainfo> metainfo_;
    const std::int64_t readAhead_;
    PeersFile peersFile_;
    CancelScope life_;
    std::once_flag closed_;
};

}  // namespace tovrel::swarm
