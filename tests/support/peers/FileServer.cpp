/*
 * Runs an installed SFTP or FTP server as a child process and returns from the constructor once it
 * listens on port_. The kind selects the command line; configuration, accounts and host key are
 * written to files_ before the process starts.
 */
#include "support/peers/FileServer.h"

#include <unistd.h>

#include <fmt/core.h>

#include "base/Text.h"
#include "support/BuildTree.h"
#include "support/Run.h"

namespace tovrel::inline support {

namespace {

constexpr char kVsftpdConfiguration[] = R"(listen=YES
listen_address=127.0.0.1
listen_port={}
background=NO
run_as_launching_user=YES
anonymous_enable=YES
anon_root={}
write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
seccomp_sandbox=NO
max_clients={}
max_per_ip=0
)";

}  // namespace

// pyftpdlib presents the served folder as "/", while the other kinds are addressed by its real
// path.
FileServer::FileServer(Kind kind, const std::string& root, int maxClients)
    : kind_(kind), folder_(kind == Kind::Pyftpdlib ? "/" : root) {
    switch (kind) {
        case Kind::OpenSsh: peer_.emplace(OpenSshCommand(root, "internal-sftp")); break;
        case Kind::EndlessSftp:
            peer_.emplace(
                OpenSshCommand(root, "/usr/bin/python3 " + SourcePath("tests/support/peers/endless_sftp.py")));
            break;
        case Kind::Vsftpd: peer_.emplace(VsftpdCommand(root, maxClients)); break;
        case Kind::Pyftpdlib:
            peer_.emplace(Command{{"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                   std::to_string(port_), "-d", root, "-u", user(), "-P", "secret", "-w"}});
            break;
    }
    peer_->AwaitPort(port_);
}

std::string FileServer::Fingerprint() const {
    if (!IsSsh()) {
        return {};
    }
    // ssh-keygen prints the key's size, then the fingerprint, so the fingerprint is field 1.
    return std::string(Fields(Output({{"ssh-keygen", "-lf", files_ / "hostkey.pub"}})).at(1));
}

Command FileServer::OpenSshCommand(const std::string& root, const std::string& sftpServer) const {
    // Trimmed because a newline inside the hash would break the one-line passwd entry below.
    const std::string hash(TrimSpace(Output({{"openssl", "passwd", "-6", "secret"}})));
    // The preloaded nss_wrapper makes user lookups read these two files. "tester" thus exists
    // without a system account, and has the uid and gid of the test process.
    const std::map<std::string, std::string> accounts = {
        {"LD_PRELOAD", "libnss_wrapper.so"},
        {"NSS_WRAPPER_PASSWD",
         files_.Write("passwd", fmt::format("tester:{}:{}:{}::{}:/bin/sh\n", hash, ::getuid(), ::getgid(), root))},
        {"NSS_WRAPPER_GROUP", files_.Write("group", fmt::format("tester:x:{}:\n", ::getgid()))},
    };
    // ssh-keygen looks up the user it runs as, so it gets the same accounts. The key must exist
    // before sshd starts, and Fingerprint reads its public half later.
    Output({{"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", files_ / "hostkey"}, accounts});
    return {{"/usr/sbin/sshd", "-D", "-e", "-f", "/dev/null", "-p", std::to_string(port_), "-h", files_ / "hostkey",
             "-oListenAddress=127.0.0.1", "-oPidFile=none", "-oUsePAM=no", "-oPasswordAuthentication=yes",
             "-oSubsystem=sftp " + sftpServer},
            accounts};
}

Command FileServer::VsftpdCommand(const std::string& root, int maxClients) const {
    return {
        {"/usr/sbin/vsftpd", files_.Write("vsftpd.conf", fmt::format(kVsftpdConfiguration, port_, root, maxClients))}};
}

}  // namespace tovrel::inline support
