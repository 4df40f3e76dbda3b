/*
 * Starts a private session bus, points this process's environment at it and, unless the service is
 * to be absent, runs an unlocked keyring daemon on it. Each step waits for the one before, because
 * the daemon and dbus-send find the bus through that variable.
 */
#include "support/peers/Keyring.h"

#include <cstdlib>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Text.h"
#include "support/Eventually.h"
#include "support/Must.h"
#include "support/Run.h"

namespace tovrel::inline support {

Keyring::Keyring(Service service) {
    const std::string address = "unix:path=" + folder_ / "bus";
    // The session bus of a desktop that has no Secret Service either runs nor starts one.
    const std::string configuration =
        service == Service::Running ? "--session"
                                    : "--config-file=" + folder_.Write("bus.conf", R"(<busconfig><type>session</type>
<listen>unix:tmpdir=/tmp</listen><policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>)");
    bus_.emplace(Command{{"dbus-daemon", configuration, "--nofork", "--print-address", "--address=" + address}});
    // The daemon prints its address with a guid once the bus is set up, so this text in the log
    // shows that clients can connect.
    if (!Eventually([&] { return Contains(bus_->Log(), "guid="); })) {
        Abort("no session bus: " + bus_->Log());
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (service == Service::Absent) {
        return;
    }

    // With --unlock the daemon reads the password from its standard input, which is this file. The
    // descriptor has to stay open until the process has started.
    const OpenFile password = Must(OpenFile::Open(folder_.Write("password", "test")));
    daemon_.emplace(Command{
        .arguments = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
        .environment = {{"HOME", folder_.path()},
                        {"XDG_DATA_HOME", folder_.path()},
                        {"XDG_RUNTIME_DIR", folder_.path()}},
        .input = password.descriptor(),
    });
    // The bus name alone does not show that the login keyring has been created, so its file is
    // awaited too.
    const auto ready = [&] {
        const std::string names = Output({{"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                           "/", "org.freedesktop.DBus.ListNames"}});
        return Contains(names, "org.freedesktop.secrets") && Stat(folder_ / "keyrings/login.keyring");
    };
    if (!Eventually(ready)) {
        Abort("no Secret Service: " + daemon_->Log());
    }
}

}  // namespace tovrel::inline support
