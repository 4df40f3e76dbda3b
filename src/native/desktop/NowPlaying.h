#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tovrel::native {

/// What the system is told about the media that a remote output plays.
struct NowPlayingInfo {
    enum class MediaType { Audio = 1, Video = 2 };
    enum class State { Playing, Paused, Stopped };

    QString title;
    QString artist = "Tovrel";
    /// The app's icon, when it has one.
    QImage artwork = ApplicationArtwork();
    double elapsed = 0;
    double duration = 0;
    /// 0 while paused, else 1.
    double rate = 0;
    bool liveStream = false;
    MediaType mediaType = MediaType::Video;
    State state = State::Paused;

    static QImage ApplicationArtwork();
};

/// A request of the system's media controls.
enum class RemoteCommand { Play, Pause, TogglePlayPause, Stop, ChangePosition };

/// The Now Playing record of this process: set while a remote output plays, empty otherwise, and the one handler of
/// the system's media controls. Main thread only.
class NowPlaying : public QObject {
    Q_OBJECT

public:
    using CommandHandler = std::function<void(RemoteCommand command, double seconds)>;

    void publish(NowPlayingInfo info);
    void clear();
    const std::optional<NowPlayingInfo>& info() const { return info_; }

    /// Whoever publishes takes the commands; an empty handler lets them go.
    void setCommandHandler(CommandHandler handler) { handler_ = std::move(handler); }
    /// False when nobody takes commands.
    bool command(RemoteCommand command, double seconds = 0);

signals:
    /// The record has changed, or has been cleared. `jumped` when the position moved otherwise than by playing.
    void changed(bool jumped);

private:
    std::optional<NowPlayingInfo> info_;
    CommandHandler handler_;
};

}  // namespace tovrel::native
