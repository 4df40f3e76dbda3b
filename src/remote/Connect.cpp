/*
 * Picks the kind of source for a profile by its protocol, after filling in and checking the port.
 * File Browser profiles branch off first, so the host and port rules do not apply to them.
 */
#include "remote/Connect.h"

#include "remote/filebrowser/FileBrowser.h"
#include "remote/ftp/FtpSource.h"
#include "remote/sftp/SftpSource.h"

namespace tovrel::remote {

namespace {

constexpr int kFtpPort = 21;
constexpr int kSshPort = 22;
constexpr int kLastPort = 65535;

}  // namespace

Result<std::shared_ptr<FS>> Connect(const Context& context, const std::string& knownHostsPath, Config config) {
    if (config.protocol == "filebrowser") {
        return FileBrowser::Open(context, config);
    }
    if (config.host.empty()) {
        return Fail("Enter a server hostname");
    }
    if (config.port == 0) {
        // Unknown protocols get the FTP port too, but they are turned away at the end.
        config.port = config.protocol == "sftp" ? kSshPort : kFtpPort;
    }
    // The port is a 64-bit number, so values such as -1 or 70000 can arrive here.
    if (config.port < 1 || config.port > kLastPort) {
        return Fail("Port must be between 1 and 65535");
    }
    if (config.protocol == "ftp") {
        return FtpSource::Open(context, std::move(config));
    }
    if (config.protocol == "sftp") {
        return SftpSource::Open(context, knownHostsPath, std::move(config));
    }
    return Fail("Choose FTP or SFTP");
}

}  // namespace tovrel::remote
