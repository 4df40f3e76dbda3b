/*
 * Starts a private D-Bus daemon, points this process at it, and offers a wait that keeps the Qt
 * event loop running.
 */
#include "native/SessionBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "base/FileSystem.h"
#include "support/Eventually.h"
#include "support/Must.h"

namespace tovrel::native {

SessionBus::SessionBus() {
    const std::string socket = folder_ / "bus";
    address_ = "unix:path=" + socket;
    daemon_.emplace(
        Command{.arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_}});
    // The address is published only after the socket file exists, so no client looks for it too
    // early.
    if (!Eventually([&] { return Stat(socket).has_value(); })) {
        Abort("the session bus did not start:\n" + daemon_->Log());
    }
    // Read by the session bus when it is first used.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address_));
}

bool SpinFor(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        // Checked after the condition, so one that already holds succeeds even with a limit of
        // zero.
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace tovrel::native
