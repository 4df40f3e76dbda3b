#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/playback/seek/PreparationGate.h"
#include "app/playback/seek/SeekServices.h"
#include "base/Timeline.h"
#include "ffmpeg/Seek.h"
#include "stream/Capture.h"

namespace tovrel::app {

/// A stretch of the playing file, in seconds.
struct Span {
    bool operator==(const Span&) const = default;

    double end() const { return start + seconds; }

    double start = 0;
    double seconds = 0;
};

/// A span whose blocks are cached, and stay so while this lives.
struct PreparedSeek {
    /// The preview's path; empty when none was asked for.
    std::string image;
    stream::Hold pins;
};

/// Makes a jump to a span play at once: has FFmpeg read the span through the store, and pins the blocks that it needed.
/// A manifest remembers them, so a later playback needs no FFmpeg. Thread-safe.
class SpanPreparer {
public:
    enum class Image { None, Wanted };

    SpanPreparer(const SeekServices& services, PreparationGate& gate) : services_(services), gate_(gate) {}

    Result<PreparedSeek> prepare(const Context& context, Image image, Span span) const;
    /// The runs of the file's time: for a file that may jump, read from all of its timestamps, else one from its first
    /// to its last. Measured once the player has enough of the file, and remembered for the next run.
    Result<Timeline> measureTimeline(const Context& context) const;

private:
    using Blocks = std::vector<std::int64_t>;

    Result<double> MeasureLength(const Context& context) const;
    Result<Timeline> MeasureRuns(const Context& context) const;
    /// Empty unless all of the blocks are cached.
    std::optional<stream::Hold> PinCached(const Blocks& blocks) const;
    /// Also writes the span's first picture to `newImage`, unless that is empty.
    Result<Blocks> ReadSpan(const Context& context, Span span, const std::string& newImage) const;
    Result<void> Run(const Context& context, const stream::Capture& capture, Span span,
                     const ffmpeg::SeekArguments& arguments) const;
    /// The filters that bring the file's pictures to the display's range, asked of FFmpeg once it can read the file.
    std::string DisplayRange(const Context& context, const stream::Capture& capture) const;

    const SeekServices& services_;
    PreparationGate& gate_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> displayRange_;
};

}  // namespace tovrel::app
