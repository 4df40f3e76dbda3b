#pragma once

#include <string>

#include "app/browse/AuxiliaryCaches.h"
#include "app/browse/BrowserMedia.h"
#include "stream/File.h"

namespace tovrel::app {

/// Small JPEG pictures of videos, made by FFmpeg and kept in the data folder. Thread-safe.
class Thumbnails {
public:
    Thumbnails(const Services& services, AuxiliaryCaches& caches) : services_(services), caches_(caches) {}

    /// Where the file's thumbnail is, or will be.
    std::string PathOf(const stream::File& file) const;
    /// Waits for a media slot and writes a picture from near the file's start to `output`. False when there is none.
    bool Make(const Context& context, const stream::File& file, const std::string& output) const;

    /// A worker of the browser: emits `thumbnail` for each video of the queue, and yields to playback.
    void Work(const Context& context, ThumbQueue& queue, const BrowserMedia::View& view) const;

private:
    const Services services_;
    AuxiliaryCaches& caches_;
};

}  // namespace tovrel::app
