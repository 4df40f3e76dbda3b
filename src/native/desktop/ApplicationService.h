#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantMap>

namespace tovrel::native {

/// The app on the session bus, under its identifier, as the desktop expects of an application that it starts and
/// hands files and links to (`org.freedesktop.Application`). Main thread only. Without a session bus it does nothing.
class ApplicationService : public QObject {
    Q_OBJECT

public:
    ApplicationService();
    ~ApplicationService() override;

    /// Hands the target (empty for none) to the app that owns the name. False when there is none, or it did not answer.
    bool handOver(const QString& target) const;

signals:
    /// The desktop asks the app to come to the front.
    void activated();
    /// The desktop opens files or links in the app: local files as `file:` URLs.
    void opened(const QStringList& urls);

private:
    bool claimed_ = false;
};

/// The methods of `org.freedesktop.Application`, which the bus calls on the main thread.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ApplicationService& service);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& action, const QVariantList& parameter, const QVariantMap& platformData);

private:
    ApplicationService& service_;
};

}  // namespace tovrel::native
