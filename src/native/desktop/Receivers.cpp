/*
 * Browses for AirPlay services through Avahi and turns its signals into a sorted list with one
 * entry per name. search() asks for a browser object; an ItemNew from it leads to resolve(), whose
 * answer enters heard_ if it is IPv4 and plays video. publish() then rebuilds receivers_ from
 * heard_ and emits changed(). The calls are asynchronous, so signals can overtake the reply that
 * names the browser; those wait in early_ and are replayed once browser_ is set.
 */
#include "native/desktop/Receivers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QUrl>
#include <algorithm>

namespace tovrel::native {

namespace {

const QString kService = "org.freedesktop.Avahi";
const QString kServer = "org.freedesktop.Avahi.Server";
const QString kBrowser = "org.freedesktop.Avahi.ServiceBrowser";
const QString kType = "_airplay._tcp";
constexpr int kAnyInterface = -1;
/// Receivers are reached over IPv4 alone.
constexpr int kIPv4 = 0;

// Finds a key among "key=value" entries, ignoring the key's case; the first match wins. Only the
// first '=' separates, so "model=Den=2" gives "Den=2". Entries without '=' or with nothing before
// it are skipped. A missing key gives an empty array, just as an empty value does.
QByteArray value(const QByteArrayList& txt, const QByteArray& key) {
    for (const QByteArray& entry : txt) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0 && entry.left(equals).compare(key, Qt::CaseInsensitive) == 0) {
            return entry.mid(equals + 1);
        }
    }
    return {};
}

}  // namespace

bool playsVideo(const QByteArrayList& txt) {
    // split() gives at least one element even for an empty array, so front() is valid when the key
    // is missing; the prefix check then answers false.
    QByteArray low = value(txt, "features").split(',').front().trimmed();
    if (!low.startsWith("0x") && !low.startsWith("0X")) {
        return false;
    }
    bool ok = false;
    // The prefix is cut off and the rest read as hexadecimal: "0x5A7FFFF7" ends in 7, so bit 0 is
    // set, while a word ending in 6 has it clear. A bare "0x" leaves nothing to parse, and ok
    // stays false.
    const qulonglong bits = low.mid(2).toULongLong(&ok, 16);
    return ok && (bits & 1) != 0;
}

Receivers::Receivers() = default;

Receivers::~Receivers() {
    // The bus connection is shared by the whole process and outlives this object, so the daemon
    // has to be told to drop the browser. The answer is not awaited.
    if (!browser_.isEmpty()) {
        QDBusConnection::systemBus().asyncCall(QDBusMessage::createMethodCall(kService, browser_, kBrowser, "Free"));
    }
}

QString Receivers::statusText() const {
    switch (state_) {
        case State::Unavailable: return "No receivers: Avahi is not running";
        case State::Found: return receivers_.empty() ? "No AirPlay receivers that play video" : QString();
        case State::Idle:
        case State::Searching: break;
    }
    return "Searching for receivers…";
}

void Receivers::search() {
    // Idle and Unavailable pass, so a caller may search on each opening without creating a second
    // browser.
    if (state_ == State::Searching || state_ == State::Found) {
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        unavailable();
        return;
    }
    state_ = State::Searching;
    // A search that ended in an error leaves its queued announcements behind; they must not be
    // replayed for the next browser.
    early_.clear();
    // Any path: the browser may announce before its path has come back.
    if (!std::exchange(listening_, true)) {
        // A daemon that goes takes its browser along; the next search asks the one that comes.
        auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &Receivers::unavailable);
        // Subscribed before the browser is asked for, so that what it announces right after its
        // creation is not missed.
        bus.connect(kService, QString(), kBrowser, "ItemNew", this, SLOT(itemNew(QDBusMessage)));
        bus.connect(kService, QString(), kBrowser, "ItemRemove", this, SLOT(itemRemove(QDBusMessage)));
        bus.connect(kService, QString(), kBrowser, "Failure", this, SLOT(failure(QDBusMessage)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, "/", kServer, "ServiceBrowserNew");
    // Interface, protocol, type, domain and flags. D-Bus methods are matched by signature, so the
    // flags have to be unsigned.
    call << kAnyInterface << kIPv4 << kType << QString() << 0u;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            unavailable();
            return;
        }
        // The path and the state are set before the replay: with browser_ known, fromBrowser()
        // lets messages through instead of queuing them again, and resolve() accepts answers only
        // in State::Found.
        browser_ = reply.value().path();
        state_ = State::Found;
        for (const QDBusMessage& message : std::exchange(early_, {})) {
            if (message.path() == browser_) {
                // Only itemNew() and itemRemove() queue messages, so what is not an ItemNew is an
                // ItemRemove. The order of arrival is kept, so a receiver that came and went is
                // handled in that order.
                message.member() == "ItemNew" ? itemNew(message) : itemRemove(message);
            }
        }
        publish();
    });
    emit changed();
}

// The common end of a missing bus, a failed call, a daemon that left and a browser that failed.
// With browser_ cleared, late signals no longer match a path, and the state lets search() start
// again.
void Receivers::unavailable() {
    state_ = State::Unavailable;
    browser_.clear();
    heard_.clear();
    publish();
}

// Tells whether a signal may be handled now. While the browser's path is awaited the message is
// queued and the answer is false; afterwards it must carry that path and the five arguments that
// the callers index.
bool Receivers::fromBrowser(const QDBusMessage& message) {
    if (browser_.isEmpty() && state_ == State::Searching) {
        early_.push_back(message);
        return false;
    }
    return message.path() == browser_ && message.arguments().size() >= 5;
}

void Receivers::itemNew(const QDBusMessage& message) {
    if (fromBrowser(message)) {
        const QList<QVariant> a = message.arguments();
        resolve(a[0].toInt(), a[1].toInt(), a[2].toString(), a[3].toString(), a[4].toString());
    }
}

void Receivers::itemRemove(const QDBusMessage& message) {
    if (fromBrowser(message)) {
        const QList<QVariant> a = message.arguments();
        // Removes what was heard on this one interface. A receiver also heard on another interface
        // stays in heard_, and so in the list.
        std::erase_if(heard_, [&](const Heard& heard) {
            return heard.interface == a[0].toInt() && heard.name == a[2].toString();
        });
        publish();
    }
}

void Receivers::failure(const QDBusMessage& message) {
    if (message.path() == browser_) {
        unavailable();
    }
}

void Receivers::resolve(int interface, int protocol, const QString& name, const QString& type, const QString& domain) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, "/", kServer, "ResolveService");
    call << interface << protocol << name << type << domain << kIPv4 << 0u;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, interface, name](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        const QList<QVariant> a = reply.arguments();
        // Index 9 is the highest one read. The state is checked because the daemon may have gone
        // while the answer was under way, and the entry would then outlive the cleared list.
        if (reply.type() != QDBusMessage::ReplyMessage || a.size() < 10 || state_ != State::Found) {
            return;
        }
        // In the reply, 6 is the address's protocol, 7 the address, 8 the port and 9 the TXT
        // entries.
        const auto txt = qdbus_cast<QByteArrayList>(a[9]);
        if (a[6].toInt() != kIPv4 || !playsVideo(txt)) {
            return;
        }
        QUrl origin;
        origin.setScheme("http");
        origin.setHost(a[7].toString());
        origin.setPort(a[8].toInt());
        // A service resolved again on the same interface replaces its earlier entry, so a changed
        // port or model does not leave a duplicate.
        std::erase_if(heard_, [&](const Heard& h) { return h.interface == interface && h.name == name; });
        heard_.push_back({interface, name, origin.toString(), QString::fromUtf8(value(txt, "model"))});
        publish();
    });
}

// Merges heard_ by name and tells listeners, even when the result is the same as before. The first
// entry for a name gives the model; its origin gives way only while it is a loopback address.
void Receivers::publish() {
    std::vector<Receiver> receivers;
    for (const Heard& heard : heard_) {
        auto same = std::ranges::find(receivers, heard.name, &Receiver::name);
        // A receiver heard on loopback and on the network is reached on the network.
        if (same == receivers.end()) {
            receivers.push_back({heard.name, heard.origin, heard.model});
        } else if (QUrl(same->origin).host().startsWith("127.")) {
            same->origin = heard.origin;
        }
    }
    std::ranges::sort(receivers, [](const Receiver& a, const Receiver& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    receivers_ = std::move(receivers);
    emit changed();
}

}  // namespace tovrel::native
