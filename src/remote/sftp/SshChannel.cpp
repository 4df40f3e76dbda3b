/*
 * Sets up an SSH connection with libssh over a socket dialed here, and moves raw bytes to and from
 * the SFTP subsystem. The order of the steps is fixed: dial, handshake, host key check, password
 * login, subsystem. libssh works on a duplicate of the descriptor; both refer to one connection,
 * so shutting down ours ends libssh's waits as well.
 */
#include "remote/sftp/SshChannel.h"

#include <fcntl.h>

#include <libssh/libssh.h>

#include "base/Defer.h"
#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::remote {

namespace {

// libssh lets the server send about 1 MiB per round trip, or as much as the largest read asks for. So now and then a
// read asks for a whole window.
constexpr std::size_t kWindowSize = 8 * kMiB;
constexpr std::size_t kGrantInterval = kMiB;
constexpr std::size_t kReadSize = 256 * kKiB;

/// Our own limits are shorter, and end a wait through the socket.
constexpr long kLibraryTimeoutSeconds = 60;

}  // namespace

// Starting at the full interval makes the first read ask for a whole window.
SshChannel::SshChannel(Socket socket)
    : socket_(std::move(socket)),
      session_(ssh_new()),
      buffer_(std::make_unique_for_overwrite<char[]>(kWindowSize)),
      readSinceGrant_(kGrantInterval) {}

SshChannel::~SshChannel() {
    // `ssh_free` may still try to close the channel over the socket; after the shutdown it cannot
    // wait there for the server.
    socket_.Shutdown();
    ssh_free(session_);  // with its channel
}

Result<std::unique_ptr<SshChannel>> SshChannel::Open(const Context& context, const std::string& knownHostsPath,
                                                     const Config& config) {
    TRY_ASSIGN(Socket socket, Socket::Dial(context, config.host, config.port));
    std::unique_ptr<SshChannel> channel(new SshChannel(std::move(socket)));
    Result<void> started;
    {
        // Refers to the local `channel`, so it must be gone before that is moved out to the
        // caller; hence the inner block.
        const Subscription interrupt = context.OnDone([&channel] { channel->socket_.Shutdown(); });
        started = channel->Handshake(knownHostsPath, config);
        if (started) {
            started = channel->StartSubsystem(config);
        }
    }
    // Asked first, because after an interrupt libssh reports only the broken socket.
    TRY(context.Check());
    TRY(started);
    return channel;
}

// Succeeds only through `CheckHostKey`, and `Open` logs in only after that. A percent sign in the
// known-hosts path is doubled because libssh expands such sequences: "a%b" goes in as "a%%b".
Result<void> SshChannel::Handshake(const std::string& knownHostsPath, const Config& config) {
    const bool readConfiguration = false;
    const auto port = static_cast<unsigned>(config.port);
    const auto set = [this](ssh_options_e option, const void* value) {
        return ssh_options_set(session_, option, value) == SSH_OK;
    };
    // Given the known-hosts file, libssh asks the server for a key of the kind that is listed there.
    const bool configured = session_ && set(SSH_OPTIONS_PROCESS_CONFIG, &readConfiguration) &&
                            set(SSH_OPTIONS_HOST, config.host.c_str()) && set(SSH_OPTIONS_PORT, &port) &&
                            set(SSH_OPTIONS_USER, "tovrel") && set(SSH_OPTIONS_TIMEOUT, &kLibraryTimeoutSeconds) &&
                            set(SSH_OPTIONS_KNOWNHOSTS, ReplaceAll(knownHostsPath, "%", "%%").c_str()) &&
                            set(SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    if (!configured) {
        return Fail(LastError());
    }
    // libssh closes its descriptor whenever it sees fit, and ours has to stay valid for `Shutdown`.
    const socket_t copy = ::fcntl(socket_.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return Fail(Error::System(errno, "dup"));
    }
    if (!set(SSH_OPTIONS_FD, &copy) || ssh_connect(session_) != SSH_OK) {
        return Fail(LastError());
    }
    TRY_ASSIGN(const HostKey key, OfferedKey());
    return CheckHostKey(knownHostsPath, config, key);
}

Result<HostKey> SshChannel::OfferedKey() const {
    ssh_key key = nullptr;
    char* base64 = nullptr;
    // Captures by reference, so it frees whatever the calls below have filled in; both functions
    // accept null.
    const Defer release([&] {
        ssh_string_free_char(base64);
        ssh_key_free(key);
    });
    if (ssh_get_server_publickey(session_, &key) != SSH_OK || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
        return Fail(LastError());
    }
    return HostKey{ssh_key_type_to_char(ssh_key_type(key)), base64};
}

Result<void> SshChannel::StartSubsystem(const Config& config) {
    const int login = ssh_userauth_password(session_, config.user.c_str(), config.password.c_str());
    if (login == SSH_AUTH_DENIED || login == SSH_AUTH_PARTIAL) {
        return Fail("SSH login failed; check the username and password");
    }
    // Any other login result leaves the channel null, and the next check returns libssh's error.
    channel_ = login == SSH_AUTH_SUCCESS ? ssh_channel_new(session_) : nullptr;
    if (!channel_ || ssh_channel_open_session(channel_) != SSH_OK || ssh_channel_request_sftp(channel_) != SSH_OK) {
        return Fail(LastError());
    }
    return {};
}

Result<void> SshChannel::Write(std::string_view bytes) {
    // A short count fails too, since the server would take the next packet for the rest of this
    // one.
    if (ssh_channel_write(channel_, bytes.data(), bytes.size()) != std::ssize(bytes)) {
        return Fail(LastError());
    }
    return {};
}

Result<std::string_view> SshChannel::ReadAvailable() {
    // Four full reads of 256 KiB after a grant add up to 1 MiB, so the fifth asks for 8 MiB. The
    // timeout of 0 makes the call return at once.
    const bool grant = readSinceGrant_ >= kGrantInterval;
    const int count = ssh_channel_read_timeout(channel_, buffer_.get(), grant ? kWindowSize : kReadSize, false, 0);
    readSinceGrant_ = grant ? 0 : readSinceGrant_;
    if (count > 0) {
        readSinceGrant_ += count;
        return std::string_view(buffer_.get(), count);
    }
    // No bytes can mean nothing yet or the end, so the state is asked. Bytes that came before the
    // end were returned above.
    if (count == SSH_ERROR || ssh_channel_is_eof(channel_) || !ssh_is_connected(session_)) {
        return Fail("SSH connection lost");
    }
    return std::string_view();
}

Error SshChannel::LastError() const {
    return Error(std::string("SSH: ") + (session_ ? ssh_get_error(session_) : "out of memory"));
}

}  // namespace tovrel::remote
