#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Context.h"
#include "equalizer/Settings.h"
#include "ffmpeg/MediaInfo.h"
#include "http/Server.h"
#include "stream/File.h"

namespace tovrel::stream {
class Store;
}

namespace tovrel::delivery {

/// What a strategy made of a file, ready to be served under a session's token folder.
struct Presentation {
    /// Gets a position ready before a receiver seeks there; absent for most strategies.
    std::function<Result<void>(const Context& context, double seconds)> prepareSeek;
    bool audioOnly = false;
    /// Relative to the token folder, such as "master.m3u8".
    std::string entryPath;
    std::string contentType;
    /// "direct-audio", "direct", "remux", "hls-remux" or "hls-eq".
    std::string mode;
    /// Among the subtitle tracks; -1 for none.
    int defaultSubtitle = -1;
    /// In seconds; 0 when unknown.
    double duration = 0;
    /// Still being made while it is served.
    bool progressive = false;
    /// Sees paths of the form "/" + entry.
    http::Handler handler;
    /// Releases what the presentation holds. Safe to call more than once; may be empty.
    std::function<void()> close;
};

/// What to prepare, and whom to tell how it goes.
struct Source {
    std::optional<equalizer::Settings> equalizer;
    stream::Store* store = nullptr;
    stream::File file;
    std::function<void(const std::string& line)> progress;
    /// How far ahead of the playback position a progressive presentation should reach before it is handed over.
    double bufferSeconds = 30;
    /// The local playback position, in seconds.
    std::function<double()> position;
    /// A failure after the presentation was handed over.
    std::function<void(const Error& error)> failed;
};

using ffmpeg::Info;
using ffmpeg::Track;

/// The compact JSON of the tracks, every key present: a part of cache names.
std::string TracksJson(const std::vector<Track>& tracks);
/// Among the subtitle tracks, the first marked default or forced; -1 for none.
int DefaultSubtitle(const Info& info);

/// One way to present a file.
class Strategy {
public:
    virtual ~Strategy() = default;
    virtual Result<Presentation> Prepare(const Context& context, const Source& source, const Info& info) = 0;
    virtual bool Supports(const Info& info) const = 0;
};

/// Probes a file and picks the strategy for it.
struct Pipeline {
    Result<Presentation> Prepare(const Context& context, const Source& source) const;

    /// For sound that goes through the equalizer.
    std::shared_ptr<Strategy> audioEffects;
    std::function<Result<Info>(const Context& context, const Source& source)> inspect;
    std::vector<std::shared_ptr<Strategy>> strategies;
};

/// Said when no strategy fits.
extern const char* const kUnsupported;

/// Makes a `close` that runs once, whoever calls it how often.
std::function<void()> Once(std::function<void()> action);

}  // namespace tovrel::delivery
