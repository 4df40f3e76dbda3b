#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"

namespace tovrel::app {

/// What a playlist shows of a media file.
struct PlaylistMedia {
    /// Empty when the file has no title tag.
    std::string title;
    /// The tags, the container and the streams, a line each.
    std::string detail;
    /// There is sound and no picture other than cover art.
    bool audio = false;
};

/// The member that holds, beside what `ffprobe` says, the runs of time of a file that may jump, `[[start, end], …]`.
inline constexpr char kRunsKey[] = "runs";

/// Reads the output of `ffprobe -show_format -show_streams -of json`. A file that jumps in time lasts as long as its
/// runs.
Result<PlaylistMedia> DescribeMedia(std::string_view output);

}  // namespace tovrel::app
