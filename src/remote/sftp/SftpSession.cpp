/*
 * Carries many callers' requests over one SSH channel. Callers queue packets under the mutex and
 * get tickets; the session's own task writes the queue, reads the channel and matches replies to
 * tickets by request id, so replies may come in any order. A pipe wakes that task from its poll
 * when the queue stops being empty. Once `ending_` is set, waiting and later requests fail with
 * it.
 */
#include "remote/sftp/SftpSession.h"

#include <unistd.h>

#include <algorithm>

#include "base/Number.h"
#include "remote/Server.h"

namespace tovrel::remote {

namespace {

constexpr std::size_t kPacketLimit = 4 * kMiB;

}  // namespace

Error SshTimedOut() {
    return Error("SSH connection timed out");
}

SftpSession::SftpSession(std::unique_ptr<SshChannel> channel, Pipe wakeUp, const Context& lifetime,
                         Duration silenceLimit)
    : channel_(std::move(channel)), wakeUp_(std::move(wakeUp)), silenceLimit_(silenceLimit), task_(lifetime) {
    task_.Spawn([this] {
        const Subscription interrupt = task_.context().OnDone([this] { channel_->socket().Shutdown(); });
        const Error failure = Run().error();
        std::lock_guard lock(mutex_);
        // The end of `lifetime` can reach `Run` as a mere socket failure, so callers are told that
        // the connection was closed instead.
        EndLocked(task_.context().Done() ? ConnectionClosed() : failure);
    });
}

Result<std::shared_ptr<SftpSession>> SftpSession::Open(const Context& context, const Context& lifetime,
                                                       const std::string& knownHostsPath, const Config& config,
                                                       Duration silenceLimit) {
    CancelScope connecting(context, silenceLimit);
    connecting.EndWith(lifetime);
    TRY_ASSIGN(auto channel, SshChannel::Open(connecting.context(), knownHostsPath, config));
    TRY_ASSIGN(Pipe wakeUp, Pipe::Create());
    auto session = std::make_shared<SftpSession>(std::move(channel), std::move(wakeUp), lifetime, silenceLimit);
    TRY_ASSIGN(const sftp::Reply version, session->Call(connecting.context(), sftp::Type::Init, {}));
    if (version.type != sftp::Type::Version) {
        return Fail(sftp::Malformed());
    }
    return session;
}

bool SftpSession::Usable() const {
    std::lock_guard lock(mutex_);
    return !ending_ && (!pending_.empty() || Clock::now() - lastHeard_ < silenceLimit_);
}

SftpSession::Ticket SftpSession::Send(sftp::Type type, std::string_view fields) {
    std::lock_guard lock(mutex_);
    return SendLocked(type, fields);
}

SftpSession::Ticket SftpSession::SendLocked(sftp::Type type, std::string_view fields) {
    auto ticket = std::make_shared<std::optional<sftp::Reply>>();
    if (ending_) {
        return ticket;
    }
    // Only the first packet in an empty queue writes to the pipe, so the pipe never fills up and
    // the write cannot block under the lock.
    if (queued_.empty()) {
        std::ignore = ::write(wakeUp_.writer.get(), "", 1);
    }
    const std::uint32_t id = nextId_++;
    queued_ += sftp::Text(static_cast<char>(type) + sftp::Uint32(id).append(fields));
    pending_[id] = ticket;
    return ticket;
}

Result<sftp::Reply> SftpSession::Await(const Context& context, const Ticket& ticket) {
    const TimePoint start = Clock::now();
    std::unique_lock lock(mutex_);
    while (!*ticket) {
        if (ending_) {
            return Fail(*ending_);
        }
        TRY(context.Check());
        // On a slow line a reply may queue behind others for long, and that is no reason to hang up.
        if (const TimePoint deadline = std::max(start, lastHeard_) + silenceLimit_; Clock::now() < deadline) {
            // New data does not extend this wait, but the next round does. With a limit of 30 s
            // and a start at 100 s the scope ends at 130 s; bytes heard at 120 s for another
            // request make the next deadline 150 s.
            std::ignore =
                changed_.Wait(CancelScope(context, deadline).context(), lock, [&] { return *ticket || ending_; });
        } else {
            EndLocked(SshTimedOut());
        }
    }
    return std::move(**ticket);
}

Result<sftp::Reply> SftpSession::Call(const Context& context, sftp::Type type, std::string_view fields) {
    TRY(context.Check());
    return Await(context, Send(type, fields));
}

Result<void> SftpSession::Run() {
    std::string received;
    while (true) {
        TRY(SendQueued());
        TRY_ASSIGN(const std::string_view bytes, channel_->ReadAvailable());
        if (!bytes.empty()) {
            TRY(Deliver(received.append(bytes)));
            continue;
        }
        // libssh may already have taken bytes off the socket, which then no longer polls as
        // readable, so the channel is first read until it is empty. A request queued since
        // `SendQueued` has left its byte in the pipe and ends the poll at once.
        pollfd watched[] = {{.fd = channel_->socket().descriptor(), .events = POLLIN},
                            {.fd = wakeUp_.reader.get(), .events = POLLIN}};
        TRY(Poll(task_.context(), watched));
    }
}

Result<void> SftpSession::SendQueued() {
    std::unique_lock lock(mutex_);
    if (queued_.empty()) {
        return {};
    }
    // The pipe holds one byte for as long as anything is queued.
    char signal = 0;
    std::ignore = ::read(wakeUp_.reader.get(), &signal, 1);
    const std::string packets = std::exchange(queued_, {});
    // The write may wait for the network, and `Send` must not wait with it. Byte and queue were
    // taken under one lock, so the next `Send` signals again.
    lock.unlock();
    return channel_->Write(packets);
}

Result<void> SftpSession::Deliver(std::string& received) {
    std::lock_guard lock(mutex_);
    lastHeard_ = Clock::now();
    ByteReader stream(received);
    std::size_t undelivered = received.size();
    while (true) {
        const auto length = stream.BigEndian<std::uint32_t>();
        if (length > kPacketLimit) {
            return Fail(sftp::Malformed());
        }
        ByteReader packet(stream.Bytes(length));
        // Covers a cut length as well as a cut body. Of 20 bytes with a first length of 9, 13 are
        // delivered and 7 stay for the next read.
        if (stream.overrun()) {
            break;
        }
        const auto type = static_cast<sftp::Type>(packet.Byte());
        const auto request = pending_.extract(packet.BigEndian<std::uint32_t>());
        if (!request || packet.overrun()) {
            return Fail(sftp::Malformed());
        }
        const std::string_view body = packet.Bytes(packet.remaining());
        if (const Ticket ticket = request.mapped().lock()) {
            *ticket = sftp::Reply{type, std::string(body)};
            changed_.NotifyAll();
        } else if (type == sftp::Type::Handle) {
            // Nobody is left to close this handle. The body is already in the form that `Close`
            // sends, and the lock is held, hence not `Send`.
            SendLocked(sftp::Type::Close, body);
        }
        undelivered = stream.remaining();
    }
    received.erase(0, received.size() - undelivered);
    return {};
}

void SftpSession::EndLocked(Error error) {
    // The first reason stays: after a timeout the shutdown makes `Run` fail too, and its error
    // must not replace `SshTimedOut`.
    if (!ending_) {
        ending_ = std::move(error);
    }
    channel_->socket().Shutdown();
    changed_.NotifyAll();
}

}  // namespace tovrel::remote
