#pragma once

#include <mutex>
#include <string>

#include "app/Events.h"
#include "app/MainLock.h"
#include "app/PlaybackLoad.h"
#include "ffmpeg/Runner.h"

namespace tovrel::stream {
class Store;
}

namespace tovrel::app {

/// What the application's components share. Everything here outlives all of them.
struct Services {
    MainLock Lock() const { return MainLock(mainMutex); }

    std::mutex& mainMutex;
    const Events& events;
    stream::Store& store;
    ffmpeg::Runner& ffmpeg;
    PlaybackLoad& load;
    /// The folder of the settings files and of Downloads and Movies.
    std::string home;
    /// The data folder, which holds the caches.
    std::string cache;
};

}  // namespace tovrel::app
