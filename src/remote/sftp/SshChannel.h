#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "remote/Config.h"
#include "remote/Socket.h"
#include "remote/sftp/KnownHosts.h"

struct ssh_session_struct;
struct ssh_channel_struct;

namespace tovrel::remote {

/// The byte stream to a server's SFTP subsystem, over an SSH connection of its own. For one task at a time, except
/// that any may shut the socket down, which ends every wait.
class SshChannel {
public:
    /// Sends the password only after the host key has been accepted. None of the user's SSH files is read.
    static Result<std::unique_ptr<SshChannel>> Open(const Context& context, const std::string& knownHostsPath,
                                                    const Config& config);
    ~SshChannel();

    const Socket& socket() const { return socket_; }

    Result<void> Write(std::string_view bytes);
    /// What has arrived, valid until the next call. When it is empty, wait for the socket to become readable.
    Result<std::string_view> ReadAvailable();

private:
    explicit SshChannel(Socket socket);

    Result<void> Handshake(const std::string& knownHostsPath, const Config& config);
    Result<HostKey> OfferedKey() const;
    Result<void> StartSubsystem(const Config& config);
    Error LastError() const;

    Socket socket_;
    ssh_session_struct* const session_;
    ssh_channel_struct* channel_ = nullptr;
    const std::unique_ptr<char[]> buffer_;
    std::size_t readSinceGrant_;
};

}  // namespace tovrel::remote
