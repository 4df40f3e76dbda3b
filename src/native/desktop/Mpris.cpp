#include "native/desktop/Mpris.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tovrel::native {

namespace {

constexpr auto kService = "org.mpris.MediaPlayer2.tovrel";
constexpr auto kPath = "/org/mpris/MediaPlayer2";
constexpr auto kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr auto kTrack = "/org/tovrel/track/current";
constexpr double kMicroseconds = 1e6;

}  // namespace

Mpris::Mpris(NowPlaying& nowPlaying) : nowPlaying_(nowPlaying) {
    new MprisRoot(*this);
    new MprisPlayer(*this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    registered_ = bus.isConnected() && bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors) &&
                  bus.registerService(kService);
    lastStatus_ = playbackStatus();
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
    return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(kTrack))},
            {"mpris:length", qlonglong(info->duration * kMicroseconds)},
            {"xesam:title", info->title},
            {"xesam:artist", QStringList{info->artist}}};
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
    if (const QString status = playbackStatus(); status != lastStatus_) {
        changed["PlaybackStatus"] = lastStatus_ = status;
    }
    if (const QVariantMap now = metadata(); now != lastMetadata_) {
        changed["Metadata"] = lastMetadata_ = now;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString(kPlayerInterface) << changed << QStringList();
        bus.send(signal);
    }
    if (jumped && nowPlaying_.info()) {
        QDBusMessage seeked = QDBusMessage::createSignal(kPath, kPlayerInterface, "Seeked");
        seeked << position();
        bus.send(seeked);
    }
}

void MprisPlayer::Seek(qlonglong offset) {
    if (const auto& info = mpris_.nowPlaying().info()) {
        mpris_.nowPlaying().command(RemoteCommand::ChangePosition, info->elapsed + double(offset) / kMicroseconds);
    }
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    if (track.path() == kTrack) {
        mpris_.nowPlaying().command(RemoteCommand::ChangePosition, double(position) / kMicroseconds);
    }
}

}  // namespace tovrel::native
