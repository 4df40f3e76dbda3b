#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "delivery/Presentation.h"
#include "delivery/Remux.h"

namespace tovrel::delivery {

/// Makes a playing audio file playable on a UPnP renderer: the file as it is when the renderer takes its format and no
/// equalizer applies, else a 44.1 kHz stereo WAV or FLAC converted once into the speaker cache. One per speaker
/// connection. `formats` is filled before the first `Prepare`; `Prepare` may then run on several tasks at once.
class SpeakerAudio final : public Strategy {
public:
    explicit SpeakerAudio(Remux& cache) : cache_(cache) {}

    /// Lower-case MIME types that the renderer plays over HTTP; "*" takes any.
    std::vector<std::string> formats;

    Result<Presentation> Prepare(const Context& context, const Source& source, const Info& info) override;
    /// Audio alone: exactly one audio track, and no video but cover art.
    bool Supports(const Info& info) const override;

    /// The first of `offered`, in order, that the renderer takes; empty when none.
    std::string accepts(const std::vector<std::string>& offered) const;
    /// Has the store fetch the audio after a seek target before the renderer asks for it.
    Result<void> prepareSeek(const Context& context, double position, const Source& source) const;

private:
    Result<Presentation> serveDirect(const Context& context, const Source& source, const Info& info,
                                     const std::string& type);
    Result<Presentation> convert(const Context& context, const Source& source, const Info& info,
                                 const std::string& filter);
    Result<Presentation> openCached(const std::string& path, const std::string& extension, const std::string& type,
                                    double duration);

    Remux& cache_;
    /// Once a converted file has been served, the source file is never served as it is again.
    std::atomic<bool> prepared_ = false;
};

/// The DLNA answer headers for a served file; `converted` when it is not the source file itself.
void dlnaHeaders(http::Headers& response, const http::ServerRequest& request, bool converted);

/// Where the converted audio of that file, filter and extension ("wav" or "flac") lies in `folder`.
std::string SpeakerCacheName(const std::string& folder, const std::string& key, const std::string& filter,
                             const std::string& extension);

}  // namespace tovrel::delivery
