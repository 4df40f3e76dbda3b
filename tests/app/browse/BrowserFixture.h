/*
 * Gives the browse tests a Browser on a temporary data folder and records its events in a log that
 * they can wait on.
 */
#pragma once

#include "app/browse/Browser.h"
#include "base/FileSystem.h"
#include "stream/Store.h"
#include "support/Test.h"
#include "support/app/EventLog.h"

namespace tovrel::app {

/// A browser with a real store and real FFmpeg, and nothing else of the application.
class BrowserFixture : public testing::Test {
protected:
    BrowserFixture() {
        Must(MakeFolders(data / "thumbnails"));
        Must(store->Start());
    }

    void Open(const SourceOwner& source, const std::string& folder) {
        // The lock is held for this statement only, and browseDirectory runs without it.
        browser.replaceSourceLocked(services.Lock(), source);
        browser.browseDirectory(folder);
    }

    // The order matters: later members use earlier ones, and the browser, declared last, is
    // destroyed first.
    TempFolder data;
    EventLog log;
    std::mutex mainMutex;
    // The trip through text leaves in the log just what survives encoding as JSON.
    const Events events{[this](const json::Value& event) { log.Add(Must(json::Parse(json::Encode(event)))); }};
    const std::unique_ptr<stream::Store> store = Must(stream::Store::New(data / "blocks", kGiB));
    ffmpeg::Runner ffmpeg;
    PlaybackLoad load;
    const Services services{mainMutex, events, *store, ffmpeg, load, data.path(), data.path()};
    Browser browser{services};
};

}  // namespace tovrel::app
