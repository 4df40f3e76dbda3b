/*
 * Claims the app's name on the session bus, or passes a target on to the process that already
 * holds it. The constructor decides which: once it has the name, calls from the bus reach the
 * adaptor, which turns them into the service's signals. Without the name, handOver() can send the
 * same kind of call to the owner.
 */
#include "native/desktop/ApplicationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

namespace tovrel::native {
namespace {

constexpr auto kName = TOVREL_BUNDLE_IDENTIFIER;
constexpr auto kInterface = "org.freedesktop.Application";
constexpr int kHandOverPatienceMs = 5000;

/// The object path that the desktop derives from the name: "app.tovrel.Tovrel" is "/app/tovrel/Tovrel".
QString objectPath() {
    return "/" + QString(kName).replace('.', '/');
}

}  // namespace

ApplicationService::ApplicationService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The object is there before the name, so that a call that comes as soon as the name is ours finds it.
    new ApplicationAdaptor(*this);
    // Exports the adaptor's slots along with the object. The adaptor is a child of this service,
    // which deletes it.
    bus.registerObject(objectPath(), this);
    claimed_ = bus.registerService(kName);
    if (!claimed_) {
        bus.unregisterObject(objectPath());
    }
}

ApplicationService::~ApplicationService() {
    if (claimed_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The name goes first, so that nobody finds it without the object behind it.
        bus.unregisterService(kName);
        bus.unregisterObject(objectPath());
    }
}

bool ApplicationService::handOver(const QString& target) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The owner of the name has nobody to hand over to: the call would come back to this process.
    if (claimed_ || !bus.isConnected() || !bus.interface()->isServiceRegistered(kName)) {
        return false;
    }
    QDBusMessage call;
    if (target.isEmpty()) {
        call = QDBusMessage::createMethodCall(kName, objectPath(), kInterface, "Activate");
        call << QVariantMap();
    } else {
        const bool local = target.startsWith('/');
        call = QDBusMessage::createMethodCall(kName, objectPath(), kInterface, "Open");
        call << QStringList{local ? QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded) : target} << QVariantMap();
    }
    // An error reply and a timeout both count as not handed over.
    return bus.call(call, QDBus::Block, kHandOverPatienceMs).type() == QDBusMessage::ReplyMessage;
}

ApplicationAdaptor::ApplicationAdaptor(ApplicationService& service)
    : QDBusAbstractAdaptor(&service), service_(service) {}

void ApplicationAdaptor::Activate(const QVariantMap&) {
    emit service_.activated();
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    emit service_.opened(uris);
}

// Whatever the action is called, it only brings the app forward.
void ApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    emit service_.activated();
}

}  // namespace tovrel::native
