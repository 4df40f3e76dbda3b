/*
 * Starts transmission-daemon on settings in a temporary folder, hands it the torrent through
 * transmission-remote, and polls its list until the torrent is seeding. The constructor does all
 * this in order, and aborts with the daemon's log if the torrent does not get that far in time.
 */
#include "support/peers/Transmission.h"

#include <fmt/core.h>

#include "support/Eventually.h"
#include "support/Must.h"
#include "support/Run.h"

namespace tovrel::inline support {
namespace {

constexpr int kEveryMessage = 3;

// Building the command also writes the settings, because the daemon reads them from the folder
// when it starts. Doubled braces are literal ones to fmt, and bools print as true and false, which
// is valid JSON. An upload of 0 makes "limited" false and so switches the limit off.
Command Daemon(const TempFolder& folder, const std::string& content, int port, int rpcPort, bool utp, int upload) {
    folder.Write("settings.json", fmt::format(R"({{"bind-address-ipv4": "127.0.0.1", "bind-address-ipv6": "::1",
"rpc-bind-address": "127.0.0.1", "rpc-port": {rpc}, "rpc-authentication-required": false,
"rpc-whitelist-enabled": false, "peer-port": {port}, "peer-port-random-on-start": false, "dht-enabled": false,
"lpd-enabled": false, "pex-enabled": false, "port-forwarding-enabled": false, "utp-enabled": {utp},
"download-dir": "{content}", "ratio-limit-enabled": false, "message-level": {level},
"speed-limit-up-enabled": {limited}, "speed-limit-up": {upload}}})",
                                              fmt::arg("rpc", rpcPort), fmt::arg("port", port), fmt::arg("utp", utp),
                                              fmt::arg("content", content), fmt::arg("level", kEveryMessage),
                                              fmt::arg("limited", upload > 0), fmt::arg("upload", upload)));
    // The peer messages are written only to this descriptor.
    return {.arguments = {"transmission-daemon", "-f", "-g", folder.path(), "-p", std::to_string(rpcPort), "-P",
                          std::to_string(port), "-O", "-Y", "-M", utp ? "--utp" : "--no-utp", "-w", content},
            .environment = {{"TR_DEBUG_FD", "2"}}};
}

}  // namespace

Transmission::Transmission(const std::string& torrentFile, const std::string& contentFolder, int port, bool utp,
                           int uploadKiBPerSecond)
    : daemon_(Daemon(folder_, contentFolder, port, rpcPort_, utp, uploadKiBPerSecond)) {
    daemon_.AwaitPort(rpcPort_);
    const std::string rpc = fmt::format("127.0.0.1:{}", rpcPort_);
    // With -w the daemon looks for the files where they already are, so it has only to check them.
    Output({{"transmission-remote", rpc, "-a", torrentFile, "-w", contentFolder}});
    const auto seeding = [&] {
        const std::string list = Output({{"transmission-remote", rpc, "-l"}});
        // A complete torrent that nobody is downloading is listed as Idle, so that word ends the
        // wait as well.
        return list.find("Seeding") != std::string::npos || list.find("Idle") != std::string::npos;
    };
    if (!Eventually(seeding)) {
        Abort(fmt::format("transmission-daemon does not seed:\n{}", daemon_.Log()));
    }
}

}  // namespace tovrel::inline support
