#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>

namespace tovrel::native {

/// The decoded thumbnails of a list, by row key: bounded, and decoded off the main thread.
class ThumbnailCache : public QObject {
    Q_OBJECT

public:
    ThumbnailCache();

    /// Null when the key has no decoded image.
    QImage image(const QString& key) const;
    /// Starts decoding the file, unless that key is being decoded. A failure leaves no trace.
    void load(const QString& key, const QString& file);
    /// Discards the results of the decodes that are running.
    void abandonLoads();
    void clear();

signals:
    void loaded(const QString& key);

private:
    QCache<QString, QImage> images_;
    QSet<QString> imageLoads_;
    quint64 round_ = 0;
};

}  // namespace tovrel::native
