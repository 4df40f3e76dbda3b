/*
 * Takes a hold against suspend over D-Bus without blocking. The constructor asks the portal on the
 * session bus, and an error there leads to the login manager on the system bus. What is granted is
 * kept as a request path or a file descriptor, and release(), called by the destructor, gives
 * either back.
 */
#include "native/desktop/SuspendInhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tovrel::native {
namespace {

constexpr unsigned kInhibitSuspend = 4;

}  // namespace

// Without a session bus no service is asked, and answered() is not emitted.
SuspendInhibitor::SuspendInhibitor(const QString& reason) : reason_(reason) {
    if (QDBusConnection::sessionBus().isConnected()) {
        askPortal();
    }
}

SuspendInhibitor::~SuspendInhibitor() {
    release();
}

void SuspendInhibitor::askPortal() {
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Inhibit", "Inhibit");
    call << QString() << kInhibitSuspend << QVariantMap{{"reason", reason_}};
    portalAnswer_ = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(portalAnswer_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        // A portal that is absent and one that refuses both arrive here as an error.
        if (reply.isError()) {
            askLogind();
            return;
        }
        holder_ = "portal";
        request_ = reply.value().path();
        emit answered();
    });
}

void SuspendInhibitor::askLogind() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        emit answered();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    // What to inhibit, who asks, why, and the mode: "block" prevents sleep for as long as the lock
    // is held, where "delay" would only postpone it.
    call << QString("sleep") << QString("Tovrel") << reason_ << QString("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answer;
        if (!reply.isError()) {
            holder_ = "logind";
            // The copy shares the descriptor with the reply, so the lock stays open after the
            // watcher is deleted.
            lock_ = reply.value();
        }
        emit answered();
    });
}

// The portal holds until its request is closed, even one that it grants after the release. The login manager's lock
// ends with the descriptor, which an answer that nobody reads closes too.
void SuspendInhibitor::release() {
    if (portalAnswer_ && !portalAnswer_->isFinished()) {
        QDBusPendingCallWatcher* answer = portalAnswer_;
        // The watcher must outlive this object to see a late grant. It is cut off from the earlier
        // handler, which uses members, and from its parent, which would delete it. The new handler
        // captures nothing, has no context object and deletes the watcher itself.
        answer->disconnect(this);
        answer->setParent(nullptr);
        connect(answer, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* late) {
            late->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *late;
            if (!reply.isError()) {
                closeRequest(reply.value().path());
            }
        });
    }
    if (!request_.isEmpty()) {
        closeRequest(request_);
    }
    request_.clear();
    lock_ = {};
}

// Static, because the handler for a late answer calls it when the object may be gone. The
// request's own path is the object to call.
void SuspendInhibitor::closeRequest(const QString& request) {
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", request,
                                                                           "org.freedesktop.portal.Request", "Close"));
}

}  // namespace tovrel::native
