#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Condition.h"
#include "base/TaskGroup.h"
#include "remote/sftp/SftpPacket.h"
#include "remote/sftp/SshChannel.h"

namespace tovrel::remote {

/// How a use of a connection ends when the server has stopped answering. Not a deadline of the caller's own, so that
/// nobody takes it for a reason to wait once more.
Error SshTimedOut();

/// One SFTP connection, shared by many tasks with many requests in flight each. Only the session's own task touches
/// the channel. The first failure of the connection ends the session, and fails every request. Thread-safe.
class SftpSession {
public:
    /// Where a request's reply arrives. Dropping it drops the reply.
    using Ticket = std::shared_ptr<std::optional<sftp::Reply>>;

    /// Connects under `context`. The session ends with `lifetime`, or when a request has waited for `silenceLimit`
    /// with nothing at all arriving.
    static Result<std::shared_ptr<SftpSession>> Open(const Context& context, const Context& lifetime,
                                                     const std::string& knownHostsPath, const Config& config,
                                                     Duration silenceLimit);

    SftpSession(std::unique_ptr<SshChannel> channel, Pipe wakeUp, const Context& lifetime, Duration silenceLimit);

    /// False once it has ended, or has been idle for so long that a router may have forgotten it.
    bool Usable() const;

    /// Never waits. The handle that an abandoned `Open` or `OpenFolder` brings is closed again.
    Ticket Send(sftp::Type type, std::string_view fields);
    Result<sftp::Reply> Await(const Context& context, const Ticket& ticket);
    Result<sftp::Reply> Call(const Context& context, sftp::Type type, std::string_view fields);

private:
    Result<void> Run();
    Result<void> SendQueued();
    /// Hands over the complete packets at the start of `received`, and removes them.
    Result<void> Deliver(std::string& received);
    Ticket SendLocked(sftp::Type type, std::string_view fields);
    void EndLocked(Error error);

    const std::unique_ptr<SshChannel> channel_;
    const Pipe wakeUp_;
    const Duration silenceLimit_;

    mutable std::mutex mutex_;
    Condition changed_;
    std::string queued_;
    std::map<std::uint32_t, Ticket::weak_type> pending_;
    /// The first packet has the protocol's version where later ones have their id, and so has its reply.
    std::uint32_t nextId_ = 3;
    TimePoint lastHeard_ = Clock::now();
    std::optional<Error> ending_;
    TaskGroup task_;
};

}  // namespace tovrel::remote
