#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tovrel::native {

/// What a media playlist of HLS lists so far.
struct PlaylistProgress {
    /// The seconds of its segments.
    double seconds = 0;
    /// It carries the end marker: nothing more will be added.
    bool complete = false;
};

PlaylistProgress readPlaylistProgress(const QByteArray& playlist);
/// The address of the first variant that a master playlist names, resolved against the master's; empty when it
/// names none.
QString firstVariant(const QString& masterURL, const QByteArray& master);

/// Follows the packaging of an HLS presentation that is served while it is made, by reading its first variant's
/// playlist every second until that playlist ends. Main thread only; the reads run off it.
class PackagingWatch : public QObject {
    Q_OBJECT

public:
    explicit PackagingWatch(QString masterURL);

    const PlaylistProgress& progress() const { return progress_; }

signals:
    void changed();

private:
    void read();

    const QString masterURL_;
    QString variantURL_;
    QTimer timer_;
    bool reading_ = false;
    PlaylistProgress progress_;
};

}  // namespace tovrel::native
