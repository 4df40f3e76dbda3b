#pragma once

#include <QString>
#include <optional>

namespace tovrel::native {

/// What the system is told about the media that a remote output plays.
struct NowPlayingInfo {
    enum class MediaType { Audio = 1, Video = 2 };

    QString title;
    double elapsed = 0;
    double duration = 0;
    /// 0 while paused, else 1.
    double rate = 0;
    bool liveStream = false;
    MediaType mediaType = MediaType::Video;
};

/// The Now Playing record of this process: set while a remote output plays, empty otherwise. Main thread only.
class NowPlaying {
public:
    void publish(NowPlayingInfo info) { info_ = std::move(info); }
    void clear() { info_.reset(); }
    const std::optional<NowPlayingInfo>& info() const { return info_; }

private:
    std::optional<NowPlayingInfo> info_;
};

}  // namespace tovrel::native
