/*
 * Measures how much of an HLS presentation has been packaged by polling its playlist. Each round
 * runs in the background on copies of the addresses and hands its result back to the watch, which
 * updates its state there. The master playlist is needed only until it has named a variant; after
 * that the variant alone is read, until its end marker stops the timer.
 */
#include "native/desktop/PackagingWatch.h"

#include <QUrl>

#include "native/desktop/Fetch.h"
#include "native/widgets/Background.h"

namespace tovrel::native {

namespace {

constexpr int kReadEveryMs = 1000;
/// For one read of a playlist from the back end, on the local network.
constexpr int kReadLimitSeconds = 5;

}  // namespace

PlaylistProgress readPlaylistProgress(const QByteArray& playlist) {
    PlaylistProgress progress;
    for (const QByteArray& line : playlist.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("#EXTINF:")) {
            bool number = false;
            // The 8 skips "#EXTINF:", so "#EXTINF:6.006,intro" yields 6.006. A length that does
            // not parse or is not positive adds nothing.
            const double seconds = trimmed.mid(8).split(',').front().toDouble(&number);
            progress.seconds += number && seconds > 0 ? seconds : 0;
        } else if (trimmed == "#EXT-X-ENDLIST") {
            progress.complete = true;
        }
    }
    return progress;
}

QString firstVariant(const QString& masterURL, const QByteArray& master) {
    for (const QByteArray& line : master.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // In a playlist, a line that is neither blank nor starts with '#' is an address.
        if (!trimmed.isEmpty() && !trimmed.startsWith('#')) {
            return QUrl(masterURL).resolved(QUrl(QString::fromUtf8(trimmed))).toString();
        }
    }
    return {};
}

PackagingWatch::PackagingWatch(QString masterURL) : masterURL_(std::move(masterURL)) {
    connect(&timer_, &QTimer::timeout, this, &PackagingWatch::read);
    timer_.start(kReadEveryMs);
    // The first read starts at once instead of after the first interval.
    read();
}

void PackagingWatch::read() {
    // One round can make two fetches of up to 5 seconds each while the timer fires every second,
    // so ticks during a round are skipped.
    if (reading_ || progress_.complete) {
        return;
    }
    reading_ = true;
    struct Read {
        QString variant;
        QByteArray playlist;
    };
    runInBackground(
        this,
        [master = masterURL_, variant = variantURL_] {
            Read read{variant, {}};
            if (read.variant.isEmpty()) {
                read.variant = firstVariant(master, fetchBody(master, kReadLimitSeconds));
            }
            if (!read.variant.isEmpty()) {
                read.playlist = fetchBody(read.variant, kReadLimitSeconds);
            }
            return read;
        },
        [this](const Read& read) {
            reading_ = false;
            // Remembered even if the playlist fetch failed, which spares the next round the
            // master. It stays empty when no variant was found, and the master is then read again.
            variantURL_ = read.variant;
            // An answer that failed tells nothing; the next read tries again.
            if (read.playlist.startsWith("#EXTM3U")) {
                progress_ = readPlaylistProgress(read.playlist);
                if (progress_.complete) {
                    timer_.stop();
                }
                // Emitted for each playlist that was read, whether or not its total has grown.
                emit changed();
            }
        });
}

}  // namespace tovrel::native
