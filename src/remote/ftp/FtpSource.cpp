#include "remote/ftp/FtpSource.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "base/Path.h"
#include "remote/ftp/FtpPool.h"

namespace tovrel::remote {

namespace {

/// How long a connection is waited for after its transfer, or after one ended early, before it is given up.
constexpr Duration kShutLimit = 250ms;

class FtpStream final : public Stream {
public:
    FtpStream(Context context, Duration useLimit, FtpPool::Lease lease, Socket data)
        : context_(std::move(context)), useLimit_(useLimit), lease_(std::move(lease)), data_(std::move(data)) {}

    ~FtpStream() override {
        if (data_ && !broken_ && context_.Check()) {
            Abort();
        }
    }

    Result<std::size_t> Read(std::span<char> buffer) override {
        if (!data_) {
            return 0;
        }
        const auto count = data_->Read(CancelScope(context_, useLimit_).context(), buffer);
        if (!count) {
            broken_ = true;
            return Fail(count.error());
        }
        if (*count == 0) {
            TRY(Finish());
        }
        return count;
    }

private:
    /// A block store reads a file in parts: a log-in costs more round trips than the ABOR that keeps the connection.
    void Abort() {
        data_.reset();
        // Unless the server has answered in full, the lease closes the connection.
        std::ignore = lease_->AbortTransfer(CancelScope(context_, kShutLimit).context());
    }

    /// Only the control connection tells a broken transfer from a complete one.
    Result<void> Finish() {
        data_.reset();
        const auto verdict = lease_->FinishTransfer(CancelScope(context_, kShutLimit).context());
        lease_.reset();
        return !verdict && verdict.error().Is(ErrorKind::DeadlineExceeded) ? context_.Check() : verdict;
    }

    const Context context_;
    const Duration useLimit_;
    FtpPool::Lease lease_;
    std::optional<Socket> data_;
    bool broken_ = false;
};

/// A use that ran out of its own time while its caller waits on: the server has stopped answering. A stream's read
/// keeps the deadline's kind instead, so that its reader asks once more.
template <typename T>
Result<T> Worded(const Context& caller, Result<T> result) {
    if (!result && result.error().Is(ErrorKind::DeadlineExceeded) && !caller.Done()) {
        return Fail(Error("FTP connection timed out"));
    }
    return result;
}

Result<void> RenameWithoutReplacing(const Context& context, FtpConnection& lease, const std::string& from,
                                    const std::string& to) {
    TRY_ASSIGN(const auto neighbours, lease.List(context, path::Dir(to)));
    // A listing may leave out hidden files, which the rename would silently replace.
    const bool hidden = path::Base(to).starts_with('.');
    TRY_ASSIGN(const auto hiddenSize, hidden ? lease.Size(context, to) : std::nullopt);
    if (hiddenSize || std::ranges::count(neighbours, path::Base(to), &FileInfo::name) > 0) {
        return Fail(DestinationExists());
    }
    return lease.Rename(context, from, to);
}

}  // namespace

FtpSource::FtpSource(Config config, Duration useLimit)
    : id_(identity(config)), useLimit_(useLimit), pool_(std::make_shared<FtpPool>(std::move(config), useLimit)) {}

Result<std::shared_ptr<FS>> FtpSource::Open(const Context& context, Config config, Duration useLimit) {
    const std::shared_ptr<FtpSource> source(new FtpSource(std::move(config), useLimit));
    TRY(Worded(context, source->pool_->take(context)));
    return source;
}

Result<void> FtpSource::Close() {
    pool_->Close();
    return {};
}

Result<std::vector<Entry>> FtpSource::List(const Context& context, const std::string& folder) {
    TRY_ASSIGN(const auto lease, Worded(context, pool_->take(context)));
    TRY_ASSIGN(const auto files, Worded(context, lease->List(CancelScope(context, useLimit_).context(), folder)));
    std::vector<Entry> entries;
    for (const FileInfo& file : files) {
        entries.push_back(FromInfo(folder, file));
    }
    Sort(entries);
    return entries;
}

Result<std::unique_ptr<Stream>> FtpSource::OpenRange(const Context& context, const std::string& path,
                                                     std::int64_t offset) {
    TRY_ASSIGN(auto lease, pool_->take(context));
    TRY_ASSIGN(Socket data, lease->Retrieve(CancelScope(context, useLimit_).context(), path, offset));
    return std::make_unique<FtpStream>(context, useLimit_, std::move(lease), std::move(data));
}

Result<std::size_t> FtpSource::ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                                      std::int64_t offset) {
    TRY_ASSIGN(const auto stream, OpenRange(context, path, offset));
    return stream->ReadFull(buffer);
}

Result<void> FtpSource::Rename(const Context& context, const std::string& from, const std::string& to) {
    TRY_ASSIGN(const auto lease, Worded(context, pool_->take(context)));
    return Worded(context, RenameWithoutReplacing(CancelScope(context, useLimit_).context(), *lease, from, to));
}

}  // namespace tovrel::remote
