/*
 * Exports the playback record to the session bus and turns bus calls back into commands for its
 * handler. Property reads are answered from the record as it stands, while each change is compared
 * with the last snapshot so that the signal carries just the properties that differ. Position
 * stays out of that snapshot and is announced through Seeked when it jumps. Times are seconds
 * inside the app and microseconds on the bus.
 */
#include "native/desktop/Mpris.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QImage>
#include <QUrl>

namespace tovrel::native {

namespace {

constexpr auto kService = "org.mpris.MediaPlayer2.tovrel";
constexpr auto kPath = "/org/mpris/MediaPlayer2";
constexpr auto kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The same id for whatever plays; SetPosition accepts no other.
constexpr auto kTrack = "/org/tovrel/track/current";
constexpr double kMicroseconds = 1e6;

}  // namespace

Mpris::Mpris(NowPlaying& nowPlaying) : nowPlaying_(nowPlaying) {
    // Both adaptors become children of this object, which deletes them, and are made before
    // registerObject exports them.
    new MprisRoot(*this);
    new MprisPlayer(*this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes up before the name, so a client that sees the name appear can already reach
    // the object. A failure at any step leaves registered_ false, which keeps announce silent.
    registered_ = bus.isConnected() && bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors) &&
                  bus.registerService(kService);
    // The baseline for the first announce, which sends only what differs from it.
    last_ = changing();
    connect(&nowPlaying_, &NowPlaying::changed, this, &Mpris::announce);
}

Mpris::~Mpris() {
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
    }
}

QString Mpris::playbackStatus() const {
    const auto& info = nowPlaying_.info();
    if (!info) {
        return "Stopped";
    }
    switch (info->state) {
        case NowPlayingInfo::State::Playing: return "Playing";
        case NowPlayingInfo::State::Paused: return "Paused";
        case NowPlayingInfo::State::Stopped: break;
    }
    return "Stopped";
}

QVariantMap Mpris::metadata() const {
    const auto& info = nowPlaying_.info();
    if (!info) {
        return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    }
    // A duration of 90.5 seconds becomes a length of 90500000.
    QVariantMap values{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(kTrack))},
                       {"mpris:length", qlonglong(info->duration * kMicroseconds)},
                       {"xesam:title", info->title},
                       {"xesam:artist", QStringList{info->artist}}};
    if (!info->artwork.isNull()) {
        if (const QString url = artUrl(); !url.isEmpty()) {
            values["mpris:artUrl"] = url;
        }
    }
    return values;
}

QString Mpris::artUrl() const {
    if (!art_) {
        // The desktop shows artwork that a URL names; the icon is written once for as long as the app runs.
        art_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath("tovrel-artwork-XXXXXX.png"));
        const QImage artwork = NowPlayingInfo::ApplicationArtwork();
        // The chain stops at the first failure, and the flush puts the whole PNG in the file
        // before its URL is handed out. A failed attempt leaves the URL empty and is not repeated,
        // since art_ is set by then.
        const bool written = !artwork.isNull() && art_->open() && artwork.save(art_.get(), "PNG") && art_->flush();
        artUrl_ = written ? QUrl::fromLocalFile(art_->fileName()).toString() : QString();
    }
    return artUrl_;
}

QVariantMap Mpris::changing() {
    const bool controls = controllable();
    return {{"PlaybackStatus", playbackStatus()},
            {"Metadata", metadata()},
            {"CanPlay", controls},
            {"CanPause", controls},
            {"CanSeek", controls}};
}

qlonglong Mpris::position() const {
    const auto& info = nowPlaying_.info();
    return info ? qlonglong(info->elapsed * kMicroseconds) : 0;
}

void Mpris::announce(bool jumped) {
    if (!registered_) {
        return;
    }
    QVariantMap changed;
    const QVariantMap now = changing();
    // A pause that alters nothing else puts PlaybackStatus alone into the signal.
    for (auto value = now.begin(); value != now.end(); ++value) {
        if (last_.value(value.key()) != value.value()) {
            changed[value.key()] = value.value();
        }
    }
    last_ = now;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString(kPlayerInterface) << changed << QStringList();
        bus.send(signal);
    }
    // Clearing the record also counts as a jump, but then there is no position to report.
    if (jumped && nowPlaying_.info()) {
        QDBusMessage seeked = QDBusMessage::createSignal(kPath, kPlayerInterface, "Seeked");
        seeked << position();
        bus.send(seeked);
    }
}

void MprisPlayer::Seek(qlonglong offset) {
    // The offset is relative and may be negative: at 12 seconds, an offset of -5000000 asks for
    // second 7.
    if (const auto& info = mpris_.nowPlaying().info()) {
        mpris_.nowPlaying().command(RemoteCommand::ChangePosition, info->elapsed + double(offset) / kMicroseconds);
    }
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // The position is absolute, so it is dropped when the client means another track.
    if (track.path() == kTrack) {
        mpris_.nowPlaying().command(RemoteCommand::ChangePosition, double(position) / kMicroseconds);
    }
}

}  // namespace tovrel::native
