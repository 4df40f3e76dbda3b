#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <vector>

class QDBusMessage;

namespace tovrel::native {

/// An AirPlay receiver as the network announces it.
struct Receiver {
    QString name;
    /// Where its AirPlay server listens, such as "http://192.168.1.20:7000".
    QString origin;
    QString model;
};

/// Whether a receiver's announcement says that it plays video: bit 0 of the features, whose first word is
/// hexadecimal ("0x5A7FFFF7,0x1E").
bool playsVideo(const QByteArrayList& txt);

/// The video-capable AirPlay receivers that the system's service discovery (Avahi, on the system bus) finds on the
/// local network. Main thread only. Without a system bus or Avahi it finds nothing and says so.
class Receivers : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Searching, Found, Unavailable };

    Receivers();
    ~Receivers() override;

    /// Starts searching, once; a search that failed starts again.
    void search();

    State state() const { return state_; }
    /// By name, each once, whatever the interfaces on which it is heard.
    const std::vector<Receiver>& receivers() const { return receivers_; }
    /// What to say when there is no receiver to offer.
    QString statusText() const;

signals:
    void changed();

private slots:
    void itemNew(const QDBusMessage& message);
    void itemRemove(const QDBusMessage& message);
    void failure(const QDBusMessage& message);

private:
    struct Heard {
        int interface = 0;
        QString name;
        QString origin;
        QString model;
    };

    void unavailable();
    void resolve(int interface, int protocol, const QString& name, const QString& type, const QString& domain);
    void publish();
    bool fromBrowser(const QDBusMessage& message);

    State state_ = State::Idle;
    bool listening_ = false;
    QString browser_;
    /// Announcements that came before the browser's path was known.
    std::vector<QDBusMessage> early_;
    std::vector<Heard> heard_;
    std::vector<Receiver> receivers_;
};

}  // namespace tovrel::native
