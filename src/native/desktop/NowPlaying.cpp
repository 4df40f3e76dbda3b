#include "native/desktop/NowPlaying.h"

#include <cmath>

namespace tovrel::native {

void NowPlaying::publish(NowPlayingInfo info) {
    // Where playback would be by now, had it gone on at the old rate; more than a second off is a jump.
    const bool jumped = !info_ || std::abs(info.elapsed - info_->elapsed) > 1 + info_->rate;
    const bool same = info_ && !jumped && info_->title == info.title && info_->duration == info.duration &&
                      info_->rate == info.rate && info_->liveStream == info.liveStream &&
                      info_->mediaType == info.mediaType;
    info_ = std::move(info);
    if (!same) {
        emit changed(jumped);
    }
}

void NowPlaying::clear() {
    handler_ = nullptr;
    if (info_) {
        info_.reset();
        emit changed(true);
    }
}

bool NowPlaying::command(RemoteCommand command, double seconds) {
    if (!handler_) {
        return false;
    }
    handler_(command, seconds);
    return true;
}

}  // namespace tovrel::native
