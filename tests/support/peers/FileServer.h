#pragma once

#include <optional>
#include <string>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// A real SFTP or FTP server on loopback, serving a folder to `user()` with the password "secret".
class FileServer {
public:
    enum class Kind {
        OpenSsh,
        /// OpenSSH whose SFTP server lists every folder without end.
        EndlessSftp,
        /// FTP with MLSD.
        Pyftpdlib,
        /// FTP with Unix listings that leave out hidden files.
        Vsftpd,
    };

    /// `maxClients` applies to vsftpd, which greets further ones with a 421; 0 means any number.
    FileServer(Kind kind, const std::string& root, int maxClients = 0);

    std::string protocol() const { return IsSsh() ? "sftp" : "ftp"; }
    int port() const { return port_; }
    std::string user() const { return kind_ == Kind::Vsftpd ? "anonymous" : "tester"; }
    /// The served folder's path on the server.
    const std::string& folder() const { return folder_; }
    /// The SSH host key's fingerprint as `ssh-keygen` prints it; empty for FTP.
    std::string Fingerprint() const;
    /// Signals the server and every process that it started, such as with SIGSTOP to stall it.
    void Signal(int signal) const { peer_->Signal(signal); }

private:
    bool IsSsh() const { return kind_ == Kind::OpenSsh || kind_ == Kind::EndlessSftp; }
    Command OpenSshCommand(const std::string& root, const std::string& sftpServer) const;
    Command VsftpdCommand(const std::string& root, int maxClients) const;

    const Kind kind_;
    const std::string folder_;
    TempFolder files_;
    const int port_ = FreePort();
    std::optional<Peer> peer_;
};

}  // namespace tovrel::inline support
