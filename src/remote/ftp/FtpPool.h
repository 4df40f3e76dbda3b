#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "base/Condition.h"
#include "remote/ftp/FtpConnection.h"

namespace tovrel::remote {

/// The control connections to one account, each of which carries one transfer at a time. It opens fewer once the
/// server has said that there are too many. Thread-safe.
class FtpPool : public std::enable_shared_from_this<FtpPool> {
    struct GiveBack {
        void operator()(FtpConnection* connection) const { pool->put(std::unique_ptr<FtpConnection>(connection)); }

        std::shared_ptr<FtpPool> pool;
    };

public:
    /// When the lease ends, a reusable connection goes back to the pool and any other is closed.
    using Lease = std::unique_ptr<FtpConnection, GiveBack>;

    FtpPool(Config config, Duration useLimit) : config_(std::move(config)), useLimit_(useLimit) {}

    /// Waits while all connections are in use.
    Result<Lease> take(const Context& context);
    void Close();

private:
    static constexpr int kMostConnections = 9;

    Result<Lease> Dial(const Context& context);
    void put(std::unique_ptr<FtpConnection> connection);

    const Config config_;
    const Duration useLimit_;
    std::mutex mutex_;
    Condition changed_;
    std::deque<std::unique_ptr<FtpConnection>> idle_;
    /// Idle, leased or being opened.
    int live_ = 0;
    int limit_ = kMostConnections;
    bool closed_ = false;
};

}  // namespace tovrel::remote
