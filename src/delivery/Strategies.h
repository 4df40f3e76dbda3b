#pragma once

#include <string>

#include "delivery/Presentation.h"
#include "ffmpeg/Runner.h"
#include "stream/Capture.h"

namespace tovrel::delivery {

/// Runs `ffprobe` on the input and decodes what it prints. With a capture, a failed read of it fails the run.
Result<Info> InspectMedia(const ffmpeg::Runner& runner, const Context& context, const std::string& input,
                          const stream::Capture* capture = nullptr);
/// The same through a capture of the source's file, with the texts that the user sees.
Result<Info> Probe(const ffmpeg::Runner& runner, const Context& context, const Source& source);

/// MP4 or MOV with one H.264 4:2:0 picture, AAC sound and text subtitles, served as it is.
class Direct final : public Strategy {
public:
    static bool SupportsTracks(const std::string& formatName, const std::vector<Track>& tracks);

    Result<Presentation> Prepare(const Context& context, const Source& source, const Info& info) override;
    bool Supports(const Info& info) const override { return SupportsTracks(info.format.name, info.tracks); }
};

/// MP3 or PCM WAV with one audio track, served as it is.
class DirectAudio final : public Strategy {
public:
    Result<Presentation> Prepare(const Context& context, const Source& source, const Info& info) override;
    bool Supports(const Info& info) const override;
};

/// Whether the streams can be copied from a Matroska file into HLS as they are.
bool MatroskaCompatible(const Info& info);

/// Answers only `path` with the source's file, read through the store.
http::Handler ServeStoreFile(const Source& source, std::string path, std::string contentType);

}  // namespace tovrel::delivery
