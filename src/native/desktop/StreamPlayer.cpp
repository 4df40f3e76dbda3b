/*
 * Plays a stream's sound through a Player and keeps its own pause, end and readiness flags beside
 * one pending seek. load() sets up the player on first use and connects its events: fileLoaded
 * makes the stream ready and sends a waiting seek, playbackRestarted completes it, and a failed
 * fileEnded gives it up. start() seeks within the stream or, near the end of a growing one, loads
 * it again at the target. Seek completions all pass through finishSeek().
 */
#include "native/desktop/StreamPlayer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tovrel::native {

std::optional<qlonglong> subtitleTrack(const QVariant& trackList, int index, bool fallBackToAll) {
    std::vector<QVariantMap> all;
    std::vector<QVariantMap> full;
    for (const QVariant& entry : trackList.toList()) {
        const QVariantMap track = entry.toMap();
        if (track.value("type").toString() == "sub") {
            all.push_back(track);
            if (!track.value("forced").toBool()) {
                full.push_back(track);
            }
        }
    }
    // With tracks 1 (forced), 2 and 3, index 0 gives id 2, index 1 gives id 3 and index 2 gives
    // none. With track 1 alone, index 0 gives id 1 if fallBackToAll is set, else none.
    const std::vector<QVariantMap>& options = full.empty() && fallBackToAll ? all : full;
    if (index < 0 || static_cast<std::size_t>(index) >= options.size()) {
        return std::nullopt;
    }
    return options[static_cast<std::size_t>(index)].value("id").toLongLong();
}

// Only remembers the choice; it takes effect when the next fileLoaded arrives.
void StreamPlayer::setSubtitle(int index, bool fallBackToAll) {
    subtitle_ = index;
    subtitleFallBack_ = fallBackToAll;
}

std::optional<qlonglong> StreamPlayer::shownSubtitle() const {
    if (!created_) {
        return std::nullopt;
    }
    // mpv answers "no" or false when no subtitle is shown.
    const QVariant sid = player_.read("sid");
    // The type is checked because "no" and false would both convert to 0 and pass for a track id.
    const bool number = sid.typeId() == QMetaType::LongLong || sid.typeId() == QMetaType::Int;
    return number ? std::optional(sid.toLongLong()) : std::nullopt;
}

bool StreamPlayer::load(const QString& url, bool progressive, bool audible) {
    // The player is created and connected once, and later loads reuse it. After a failed creation
    // nothing is connected, so the next load can try again.
    if (!created_) {
        created_ = player_.create({
            {"vid", "no"},
            {"vo", "null"},
            // A machine without sound still plays, as a receiver would.
            {"audio-fallback-to-null", "yes"},
            {"config", "no"},
            {"terminal", "no"},
            {"input-default-bindings", "no"},
            {"ytdl", "no"},
            {"keep-open", "yes"},
            {"pause", "yes"},
            {"cache", "yes"},
            {"cache-secs", "30"},
            // An unfinished HLS playlist is read from its first segment, not its live edge.
            {"demuxer-lavf-o", "live_start_index=0"},
        });
        if (!created_) {
            return false;
        }
        connect(&player_, &Player::fileLoaded, this, [this] {
            // Track ids are known only once the file is open, so the option is mapped to an id
            // here. This also runs after a reload, which keeps the choice. An index without a
            // track turns subtitles off.
            if (subtitle_ >= 0) {
                const auto track = subtitleTrack(player_.read("track-list"), subtitle_, subtitleFallBack_);
                player_.write("sid", track ? QString::number(*track) : QString("no"));
            }
            status_ = Status::ReadyToPlay;
            // Cleared before start(), which may set it again. A seek that caused the reload
            // already has seekSent_ set, so it is not sent twice.
            reloading_ = false;
            if (seekDone_ && !seekSent_) {
                start(seekTarget_);
            }
            emit changed();
        });
        connect(&player_, &Player::playbackRestarted, this, [this] {
            // The restart of what was loaded before a reload is not the seek's.
            if (seekDone_ && seekSent_ && !reloading_) {
                finishSeek(true);
            }
            emit changed();
        });
        connect(&player_, &Player::fileEnded, this, [this](Player::EndReason reason, const QString&) {
            if (reason == Player::EndReason::Failed) {
                status_ = Status::Failed;
                finishSeek(false);
                emit changed();
            }
        });
        connect(&player_, &Player::propertyChanged, this, [this](const QByteArray& name, const QVariant& value) {
            // With keep-open the file stays loaded at its end, so the end shows in this property.
            // ended_ limits reachedEnd() to one emission until play(), a seek or a load resets it.
            if (name == "eof-reached" && value.toBool() && !ended_) {
                ended_ = true;
                emit reachedEnd();
            }
        });
        player_.observe("eof-reached");
    }
    url_ = url;
    progressive_ = progressive;
    status_ = Status::Unknown;
    paused_ = true;
    ended_ = false;
    reloading_ = false;
    // The status is already Unknown, so a seek made by the callback waits for the new stream
    // instead of going to the old one.
    finishSeek(false);
    player_.setOption("mute", audible ? "no" : "yes");
    player_.write("pause", "yes");
    player_.command({"loadfile", url});
    return true;
}

void StreamPlayer::replaceWithNothing() {
    finishSeek(false);
    if (created_) {
        player_.write("pause", "yes");
        player_.command({"stop"});
    }
    url_.clear();
    status_ = Status::Unknown;
}

void StreamPlayer::play() {
    paused_ = false;
    ended_ = false;
    player_.write("pause", "no");
}

void StreamPlayer::pause() {
    paused_ = true;
    player_.write("pause", "yes");
}

double StreamPlayer::currentTime() const {
    const QVariant time = player_.read("time-pos");
    return time.isValid() ? time.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

double StreamPlayer::duration() const {
    const QVariant duration = player_.read("duration");
    return duration.isValid() ? duration.toDouble() : 0;
}

double StreamPlayer::bufferedAhead() const {
    const QVariant ahead = player_.read("demuxer-cache-duration");
    // A missing value and a negative one both count as nothing cached.
    return ahead.isValid() ? std::max(0.0, ahead.toDouble()) : 0;
}

void StreamPlayer::setForwardBuffer(double seconds) {
    player_.setOption("cache-secs", QString::number(seconds));
}

void StreamPlayer::seek(double seconds, std::function<void(bool)> done) {
    // The overtaken seek is reported before the new one is stored, as finishSeek() would otherwise
    // end the new one.
    finishSeek(false);
    seekDone_ = std::move(done);
    seekTarget_ = seconds;
    seekSent_ = false;
    if (status_ == Status::ReadyToPlay) {
        start(seconds);
    }
}

void StreamPlayer::cancelPendingSeeks() {
    finishSeek(false);
}

void StreamPlayer::start(double seconds) {
    seekSent_ = true;
    ended_ = false;
    // The player knows only as much of a growing stream as it has read, and lands wrongly beyond it; a reload that
    // starts there lands exactly.
    if (progressive_ && seconds > duration() - 0.5) {
        status_ = Status::Unknown;
        reloading_ = true;
        player_.command({"loadfile", url_, "replace", QString("start=%1").arg(seconds, 0, 'f', 3)});
        return;
    }
    player_.command({"seek", QString::number(seconds, 'f', 3), "absolute+exact"});
}

void StreamPlayer::finishSeek(bool finished) {
    // The callback is taken out before it runs, so it runs once and may itself start a seek, which
    // is not cleared afterwards. Without a pending seek this does nothing.
    if (auto done = std::exchange(seekDone_, nullptr)) {
        seekSent_ = false;
        done(finished);
    }
}

}  // namespace tovrel::native
