#pragma once

#include <string>

#include "app/browse/Thumbnails.h"
#include "app/playlist/PlaylistMedia.h"
#include "app/playlist/PlaylistResolver.h"

namespace tovrel::app {

/// Gives each new playlist item its title, description and thumbnail, on two workers that run until `life` ends. An
/// item that cannot be inspected stays as it is, and nothing is reported.
class PlaylistInspector {
public:
    PlaylistInspector(const Context& life, const Services& services, AuxiliaryCaches& caches, PlaylistState& state,
                      const PlaylistResolver& resolver);

    /// Waits for the workers, once `life` has ended.
    void Wait() { workers_.Wait(); }

private:
    Result<void> Inspect(const Context& life, const std::string& id);
    Result<PlaylistMedia> Describe(const Context& context, const stream::File& file);
    Result<std::string> Probe(const Context& context, const stream::File& file);
    Result<std::string> Thumbnail(const Context& context, const stream::File& file);

    const Services& services_;
    AuxiliaryCaches& caches_;
    const Thumbnails thumbnails_;
    PlaylistState& state_;
    const PlaylistResolver& resolver_;
    TaskGroup workers_;
};

}  // namespace tovrel::app
