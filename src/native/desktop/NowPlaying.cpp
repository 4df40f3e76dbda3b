/*
 * Keeps the latest playback record and tells listeners only of changes that matter to them.
 * Publishing replaces the record every time but signals selectively; commands travel the other
 * way, to the handler if one is set.
 */
#include "native/desktop/NowPlaying.h"

#include <QApplication>
#include <QIcon>
#include <cmath>

namespace tovrel::native {

// The icon is taken once, at the first call, which building any NowPlayingInfo with its defaults
// triggers. A window icon set later has no effect.
QImage NowPlayingInfo::ApplicationArtwork() {
    static const QImage artwork = [] {
        const QIcon icon = QApplication::windowIcon();
        return icon.isNull() ? QImage() : icon.pixmap(512).toImage();
    }();
    return artwork;
}

void NowPlaying::publish(NowPlayingInfo info) {
    // Where playback would be by now, had it gone on at the old rate; more than a second off is a jump.
    const bool jumped = !info_ || std::abs(info.elapsed - info_->elapsed) > 1 + info_->rate;
    // Elapsed time is left out, so ordinary progress is stored silently. At rate 1 the tolerance
    // is 2 seconds: going from 10 to 11.5 is no jump, going to 13 is one. Artwork is compared by
    // presence, not by pixels.
    const bool same = info_ && !jumped && info_->title == info.title && info_->artist == info.artist &&
                      info_->artwork.isNull() == info.artwork.isNull() && info_->duration == info.duration &&
                      info_->rate == info.rate && info_->liveStream == info.liveStream &&
                      info_->mediaType == info.mediaType && info_->state == info.state;
    info_ = std::move(info);
    if (!same) {
        emit changed(jumped);
    }
}

void NowPlaying::clear() {
    // Dropped before the signal, so a listener reacting to it can no longer reach the old
    // publisher.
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
