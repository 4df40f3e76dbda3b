#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/Equalizer.h"
#include "app/Opener.h"
#include "app/ServerOpener.h"
#include "app/TorrentOpener.h"
#include "app/Transfers.h"
#include "app/outputs/AirPlay.h"
#include "app/outputs/SpeakerSystem.h"
#include "app/playback/BufferModes.h"
#include "app/playback/Recorder.h"
#include "app/playlist/Playlist.h"
#include "app/settings/Settings.h"
#include "base/Strand.h"

namespace tovrel::app {

/// The back end's root: wires the components, which own their state, and routes each action to one of them.
class App {
public:
    /// Migrates former settings, makes the data folders and starts the block store.
    static Result<std::unique_ptr<App>> New(EventSink emit, const std::string& cacheFolder, const std::string& home,
                                            const std::string& ffmpeg, delivery::ListenFactory airplayListen = {});
    ~App();

    /// Takes one action as JSON text. Returns at once: whatever may wait for a source, FFmpeg, the disk or the keyring
    /// runs on a task.
    void Handle(std::string_view text);

    /// Cancels all work and waits for it. Call it from the thread that calls `Handle`; later actions are ignored.
    void Close();

    /// Where the app keeps what it caches and remembers.
    const std::string& dataFolder() const { return services_.cache; }

    /// Makes a source current as if the user had opened it, and shows a folder of it. Runs on the caller's task.
    void OpenSource(std::shared_ptr<remote::FS> source, const std::string& folder);

private:
    App(EventSink emit, std::unique_ptr<stream::Store> store, std::string dataFolder, std::string home,
        std::string ffmpeg, delivery::ListenFactory airplayListen);

    EventSink BindingPlaylist(EventSink emit);
    Result<std::shared_ptr<remote::FS>> OpenProfile(const Context& context, const remote::Config& profile);

    bool RouteOpening(const Request& request);
    bool RouteBrowsing(const Request& request);
    bool RoutePlayback(const Request& request);
    bool RouteSettings(const Request& request);
    bool RouteOutputs(const Request& request);

    std::mutex mu_;
    const Events events_;
    const std::unique_ptr<stream::Store> store_;
    ffmpeg::Runner ffmpeg_;
    PlaybackLoad load_;
    const Services services_;
    swarm::Manager torrents_;
    CancelScope life_;
    /// Outlasts `life_` a little, so that a setting changed just before quitting is still saved.
    CancelScope keyring_;

    Settings settings_{keyring_.context(), events_, services_.home};
    Equalizer equalizer_{events_, services_.home};
    CurrentSource source_;
    Browser browser_{services_};
    Playback playback_{services_, source_, browser_, life_.context()};
    BufferModes bufferModes_{services_, source_, playback_};
    Recorder recorder_{services_, source_, playback_};
    Opener opener_{services_, source_, browser_, playback_};
    ServerOpener serverOpener_{services_, opener_, browser_, playback_, settings_};
    TorrentOpener torrentOpener_{services_, torrents_, opener_, browser_, settings_};
    Transfers transfers_{services_, browser_};
    AirPlay airplay_;
    SpeakerSystem speakers_{services_, playback_};
    Playlist playlist_{life_.context(),
                       services_,
                       {settings_, source_, opener_, browser_, playback_},
                       std::bind_front(&App::OpenProfile, this)};

    /// Settings actions take effect in the order sent.
    Strand settingsActions_;
    TaskGroup actions_{life_.context()};
};

}  // namespace tovrel::app
