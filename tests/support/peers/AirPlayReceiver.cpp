/*
 * Sets up a private message bus with a discovery daemon, and a scripted receiver that is announced
 * through them. ServiceDiscovery has to exist before an AirPlayReceiver, because the announcing
 * program finds the daemon through the bus address in the environment. Start-up waits for a
 * socket, a port or a line in a child's log before going on, and aborts with the log where a file
 * or log line does not appear.
 */
#include "support/peers/AirPlayReceiver.h"

#include <cstdlib>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "support/BuildTree.h"
#include "support/Eventually.h"
#include "support/Fetch.h"
#include "support/JsonLines.h"
#include "support/Must.h"

namespace tovrel::inline support {

namespace {

constexpr const char* kLanAddress = "192.168.77.2";

const char* LengthName(AirPlayReceiver::Options::Length length) {
    switch (length) {
        case AirPlayReceiver::Options::Length::Player: return "player";
        case AirPlayReceiver::Options::Length::None: return "none";
        case AirPlayReceiver::Options::Length::Reader: return "reader";
    }
    return "player";
}

}  // namespace

ServiceDiscovery::ServiceDiscovery() {
    // The slash binds tighter than the plus, so the folder and "bus" are joined before the prefix
    // is added.
    const std::string address = "unix:path=" + folder_ / "bus";
    bus_.emplace(Command{{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}});
    if (!Eventually([&] { return Stat(folder_ / "bus").has_value(); })) {
        Abort("no system bus: " + bus_->Log());
    }
    // Set before the daemon starts, so that it and later children inherit the address.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    // The daemon insists on a user of its own, and never to go without IPv6 unless told.
    folder_.Write("passwd", "avahi:x:0:0::/:/bin/false\n");
    folder_.Write("group", "avahi:x:0:\n");
    folder_.Write("avahi.conf", "[server]\nuse-ipv6=no\n");
    // The preloaded wrapper answers user and group lookups from the two files above, where avahi
    // has ids 0, so the system's own account files need no such user.
    daemon_.emplace(Command{
        .arguments = {"avahi-daemon", "-f", folder_ / "avahi.conf", "--no-drop-root", "--no-chroot", "--no-rlimits"},
        .environment = {{"LD_PRELOAD", "libnss_wrapper.so"},
                        {"NSS_WRAPPER_PASSWD", folder_ / "passwd"},
                        {"NSS_WRAPPER_GROUP", folder_ / "group"}}});
    if (!Eventually([&] { return daemon_->Log().find("Server startup complete") != std::string::npos; })) {
        Abort("no service discovery: " + daemon_->Log());
    }
}

ServiceDiscovery::~ServiceDiscovery() {
    // The daemon is a client of the bus, so it goes first.
    daemon_.reset();
    bus_.reset();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

AirPlayReceiver::AirPlayReceiver(Options options) {
    receiver_.emplace(
        Command{{"/usr/bin/python3", SourcePath("tests/support/peers/airplay_receiver.py"), folder_.path(), kLanAddress,
                 std::to_string(port_), std::to_string(options.refusal), LengthName(options.length)}});
    // The port has to answer before it is announced, or a sender could find a receiver that
    // refuses connections.
    receiver_->AwaitPort(port_);
    announcement_.emplace(Command{{"avahi-publish", "-s", options.name, "_airplay._tcp", std::to_string(port_),
                                   "features=" + options.features, "model=AppleTV5,3"}});
    if (!Eventually([&] { return announcement_->Log().find("Established") != std::string::npos; })) {
        Abort("not announced: " + announcement_->Log());
    }
}

std::vector<json::Value> AirPlayReceiver::Requests() const {
    // Parses the record that the receiver script keeps in the shared folder, so it can still be
    // read after Kill.
    return ReadJsonLines(folder_.Read("requests"));
}

void AirPlayReceiver::StopPlayback() {
    const Fetched answer = Fetch(fmt::format("http://{}:{}/test/stop-playback", kLanAddress, port_), {}, "POST");
    if (answer.status != 200) {
        Abort("the receiver did not stop: " + std::to_string(answer.status));
    }
}

void AirPlayReceiver::Kill() {
    // Withdrawn first, so that the announcement does not outlast the port it names.
    announcement_.reset();
    receiver_.reset();
}

}  // namespace tovrel::inline support
