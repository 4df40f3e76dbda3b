#include "remote/ftp/FtpPool.h"

#include <algorithm>

#include "remote/Server.h"

namespace tovrel::remote {

namespace {

/// FTP has no code of its own for this: servers say it with 421, or with 530 and words.
bool SaysTooManyConnections(const Error& error) {
    const std::string text = ToLower(error.text());
    return text.starts_with("421") || Contains(text, "too many") || Contains(text, "connection limit");
}

}  // namespace

Result<FtpPool::Lease> FtpPool::take(const Context& context) {
    TRY(context.Check());
    std::unique_lock lock(mutex_);
    TRY(changed_.Wait(context, lock, [this] {
        // Servers hang up on idle connections.
        live_ -= static_cast<int>(std::erase_if(idle_, [](const auto& idle) { return !idle->Reusable(); }));
        return closed_ || !idle_.empty() || live_ < limit_;
    }));
    if (closed_) {
        return Fail(ConnectionClosed());
    }
    if (!idle_.empty()) {
        Lease lease(idle_.front().release(), GiveBack{shared_from_this()});
        idle_.pop_front();
        return lease;
    }
    ++live_;
    lock.unlock();
    return Dial(context);
}

Result<FtpPool::Lease> FtpPool::Dial(const Context& context) {
    auto connection = FtpConnection::Open(CancelScope(context, useLimit_).context(), config_);
    if (connection) {
        return Lease(connection->release(), GiveBack{shared_from_this()});
    }
    std::lock_guard lock(mutex_);
    --live_;
    if (SaysTooManyConnections(connection.error())) {
        limit_ = std::clamp(live_, 1, limit_);
    }
    changed_.NotifyAll();
    return Fail(connection.error());
}

void FtpPool::put(std::unique_ptr<FtpConnection> connection) {
    std::lock_guard lock(mutex_);
    if (!closed_ && connection->Reusable()) {
        idle_.push_back(std::move(connection));
    } else {
        connection.reset();
        --live_;
    }
    changed_.NotifyAll();
}

void FtpPool::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    live_ -= static_cast<int>(idle_.size());
    idle_.clear();
    changed_.NotifyAll();
}

}  // namespace tovrel::remote
