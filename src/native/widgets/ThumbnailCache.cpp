/*
 * Keeps decoded images in a bounded cache and tracks the keys whose decodes are running. Each
 * decode remembers the round it started in, and its result counts only while that round lasts.
 */
#include "native/widgets/ThumbnailCache.h"

#include "native/widgets/Background.h"

namespace tovrel::native {
namespace {

constexpr int kMostImages = 96;

}  // namespace

ThumbnailCache::ThumbnailCache() : images_(kMostImages) {}

QImage ThumbnailCache::image(const QString& key) const {
    const QImage* image = images_.object(key);
    return image ? *image : QImage();
}

void ThumbnailCache::load(const QString& key, const QString& file) {
    if (imageLoads_.contains(key)) {
        return;
    }
    imageLoads_.insert(key);
    decodeImage(this, file, [this, key, round = round_](const QImage& image) {
        // The key of an abandoned decode may belong to a newer load by now, so it must not be
        // removed here.
        if (round != round_) {
            return;
        }
        // Removed on failure too, so that the key can be tried again.
        imageLoads_.remove(key);
        if (!image.isNull()) {
            images_.insert(key, new QImage(image));
            emit loaded(key);
        }
    });
}

void ThumbnailCache::abandonLoads() {
    imageLoads_.clear();
    ++round_;
}

void ThumbnailCache::clear() {
    abandonLoads();
    images_.clear();
}

}  // namespace tovrel::native
