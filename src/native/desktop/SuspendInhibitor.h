#pragma once

#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tovrel::native {

/// Keeps the computer from suspending while it exists. It asks the desktop portal, else the login manager; without a
/// session bus, or when neither answers, it does nothing. Never waits: a hold that is granted after its release is
/// let go at once.
class SuspendInhibitor : public QObject {
    Q_OBJECT

public:
    explicit SuspendInhibitor(const QString& reason);
    ~SuspendInhibitor() override;

    const QString& reason() const { return reason_; }
    /// Which service holds the computer awake, once it has answered: "portal", "logind", or empty.
    const QString& holder() const { return holder_; }

signals:
    /// The hold has been granted, or refused by every service.
    void answered();

private:
    void askPortal();
    void askLogind();
    void release();
    static void closeRequest(const QString& request);

    const QString reason_;
    QString holder_;
    /// The portal's request, closed on release.
    QString request_;
    /// The portal's answer while it is awaited.
    QPointer<QDBusPendingCallWatcher> portalAnswer_;
    /// The login manager's lock, which holds while the descriptor is open.
    QDBusUnixFileDescriptor lock_;
};

}  // namespace tovrel::native
