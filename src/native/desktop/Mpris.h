/*
 * Splits the bus side of playback into one owner and two adaptors. Mpris holds the registration
 * and the last announced values, and derives status, metadata and position from the NowPlaying it
 * refers to. The adaptors keep no playback state of their own: the root one answers with
 * constants, and the player one passes reads to Mpris and control calls to NowPlaying::command.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantMap>
#include <memory>

#include "native/desktop/NowPlaying.h"

namespace tovrel::native {

/// Mirrors Now Playing to the session bus as an MPRIS player, "org.mpris.MediaPlayer2.tovrel", whose controls reach
/// Now Playing's command handler. Without a session bus it does nothing. Main thread only.
class Mpris : public QObject {
    Q_OBJECT

public:
    // Keeps a reference, so `nowPlaying` must outlive this object.
    explicit Mpris(NowPlaying& nowPlaying);
    ~Mpris() override;

    NowPlaying& nowPlaying() const { return nowPlaying_; }
    /// "Playing", "Paused" or "Stopped".
    QString playbackStatus() const;
    QVariantMap metadata() const;
    /// In microseconds.
    qlonglong position() const;
    /// Whether there is playback to play, pause and seek.
    bool controllable() const { return nowPlaying_.info().has_value(); }

private:
    /// The player's properties that change, by name.
    QVariantMap changing();
    // Runs on NowPlaying::changed and sends nothing when neither a listed property nor the
    // position has moved.
    void announce(bool jumped);
    /// A file URL of the app's icon, written once; empty when there is none.
    QString artUrl() const;

    NowPlaying& nowPlaying_;
    // Set only when both the object and the name were taken; the destructor releases them on that
    // condition.
    bool registered_ = false;
    // The values as of the last announce, replaced as a whole each time.
    QVariantMap last_;
    // Held for the life of this object, because QTemporaryFile removes its file when destroyed and
    // a client may load the URL late. Mutable, since the const artUrl fills it on first use.
    mutable std::unique_ptr<QTemporaryFile> art_;
    mutable QString artUrl_;
};

/// org.mpris.MediaPlayer2
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supported)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supported)

public:
    // Passing `mpris` as the parent both attaches the adaptor to it and hands over ownership.
    explicit MprisRoot(Mpris& mpris) : QDBusAbstractAdaptor(&mpris) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return "Tovrel"; }
    QStringList supported() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

/// org.mpris.MediaPlayer2.Player
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ playing)
    Q_PROPERTY(bool CanPause READ playing)
    Q_PROPERTY(bool CanSeek READ playing)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit MprisPlayer(Mpris& mpris) : QDBusAbstractAdaptor(&mpris), mpris_(mpris) {}

    QString playbackStatus() const { return mpris_.playbackStatus(); }
    // Serves Rate and both of its bounds, which tells clients that the speed is fixed. It stays 1
    // during a pause, which shows in PlaybackStatus instead.
    double rate() const { return 1; }
    QVariantMap metadata() const { return mpris_.metadata(); }
    qlonglong position() const { return mpris_.position(); }
    bool no() const { return false; }
    bool yes() const { return true; }
    // True for a paused record as well: it asks whether there is a record, not whether playback
    // runs.
    bool playing() const { return mpris_.controllable(); }

public slots:
    void Next() {}
    void Previous() {}
    // The result of command is dropped here, so the bus caller gets no error when no handler is
    // set.
    void Play() { mpris_.nowPlaying().command(RemoteCommand::Play); }
    void Pause() { mpris_.nowPlaying().command(RemoteCommand::Pause); }
    void PlayPause() { mpris_.nowPlaying().command(RemoteCommand::TogglePlayPause); }
    void Stop() { mpris_.nowPlaying().command(RemoteCommand::Stop); }
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString&) {}

signals:
    // Part of the exported interface; Mpris::announce builds and sends this message itself.
    void Seeked(qlonglong position);

private:
    Mpris& mpris_;
};

}  // namespace tovrel::native
